/*
 * Checks a bounded queue whose sending and receiving ends are separate objects, first from one
 * thread and then with producers on threads of their own. The ends settle how long a channel
 * lasts: the receiver reads on until the queue is empty and every sender is gone, while senders
 * are refused once the receiver has closed or been replaced. A blocking send() waits for room, so
 * the threaded tests must make room or close the channel before they join.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/channel.h"

namespace quill {
namespace {

using namespace std::chrono_literals;

TEST(Channel, TrySendReportsFullWithoutWaiting) {
    auto [sender, receiver] = Channel<int>::make(2);
    EXPECT_EQ(sender.try_send(1), Channel<int>::SendResult::Sent);
    EXPECT_EQ(sender.try_send(2), Channel<int>::SendResult::Sent);
    // Capacity 2 holds 1 and 2, so 3 is refused and never turns up later: once 1 is taken, 4 fits
    // and the rest reads 2, 4.
    EXPECT_EQ(sender.try_send(3), Channel<int>::SendResult::Full);
    EXPECT_EQ(receiver.try_receive(), 1);
    EXPECT_EQ(sender.try_send(4), Channel<int>::SendResult::Sent);
    EXPECT_EQ(receiver.try_receive(), 2);
    EXPECT_EQ(receiver.try_receive(), 4);
    EXPECT_EQ(receiver.try_receive(), std::nullopt);
}

// What a full queue did not take stays with the sender, and each receive that makes room says so.
TEST(Channel, AValueAFullQueueRefusesStaysAndRoomIsAnnounced) {
    auto [sender, receiver] = Channel<std::string>::make(1);
    int rooms = 0;
    sender.on_room([&] { ++rooms; });
    std::string first = "first";
    std::string second = "second";
    EXPECT_EQ(sender.try_send_from(first), Channel<std::string>::SendResult::Sent);
    EXPECT_EQ(sender.try_send_from(second), Channel<std::string>::SendResult::Full);
    EXPECT_EQ(second, "second");
    EXPECT_EQ(rooms, 0);
    EXPECT_EQ(receiver.try_receive(), "first");
    EXPECT_EQ(rooms, 1);
    EXPECT_EQ(sender.try_send_from(second), Channel<std::string>::SendResult::Sent);
    EXPECT_EQ(receiver.receive(), "second");
    EXPECT_EQ(rooms, 2);
    EXPECT_EQ(receiver.try_receive(), std::nullopt);
    EXPECT_EQ(rooms, 2) << "nothing was taken, so no room was made";
}

TEST(Channel, BlockingSendWaitsForRoom) {
    auto [sender, receiver] = Channel<int>::make(1);
    ASSERT_TRUE(sender.send(1));
    std::atomic<bool> second_sent = false;
    std::thread producer([&, sender = sender] {
        sender.send(2);
        second_sent = true;
    });
    // Gives the producer time to block. If it has not even started by then, the check below still
    // holds, so a slow machine cannot fail it.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(second_sent);
    EXPECT_EQ(receiver.receive(), 1);
    EXPECT_EQ(receiver.receive(), 2);
    // The flag is set after send() returns, which may be later than the receive of 2, so it is
    // read only after the join.
    producer.join();
    EXPECT_TRUE(second_sent);
}

TEST(Channel, ReceiveEndsWhenEverySenderIsGoneAfterDraining) {
    auto [sender, receiver] = Channel<int>::make(4);
    {
        auto copy = sender;
        copy.send(7);
        // Drops the original sender; the copy goes at the brace, so 7 outlives both.
        sender = {};
    }
    EXPECT_EQ(receiver.receive(), 7);
    EXPECT_EQ(receiver.receive(), std::nullopt);
    EXPECT_TRUE(receiver.finished());
}

TEST(Channel, CloseWakesABlockedSenderAndRefusesNewValues) {
    auto [sender, receiver] = Channel<int>::make(1);
    sender.send(1);
    std::atomic<int> result = -1;
    std::thread producer([&, sender = sender] { result = sender.send(2) ? 1 : 0; });
    std::this_thread::sleep_for(20ms);
    // Whether the producer is already waiting or only arrives later, its send is refused and gives
    // 0.
    receiver.close();
    producer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(sender.try_send(3), Channel<int>::SendResult::Closed);
    // Closing keeps what was queued: 1 is still delivered before the end.
    EXPECT_EQ(receiver.receive(), 1);
    EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(Channel, AReceiverReplacedByAnotherClosesItsChannel) {
    auto [old_sender, receiver] = Channel<int>::make(1);
    auto [new_sender, replacement] = Channel<int>::make(1);
    receiver = std::move(replacement);
    // Nobody can receive from the old channel any more, so its senders must not wait for room.
    EXPECT_EQ(old_sender.try_send(1), Channel<int>::SendResult::Closed);
    EXPECT_FALSE(old_sender.send(2));
    EXPECT_EQ(new_sender.try_send(3), Channel<int>::SendResult::Sent);
    EXPECT_EQ(receiver.try_receive(), 3);
}

TEST(Channel, ManyProducersDeliverEveryValue) {
    auto [sender, receiver] = Channel<int>::make(2);
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p)
        producers.emplace_back([p, sender = sender] {
            for (int i = 0; i < 100; ++i) sender.send(p * 1000 + i);
        });
    // This sender must go too, or receive() would keep waiting after the last producer ended.
    sender = {};
    int count = 0;
    long sum = 0;
    // Drained before the joins, since producers facing a queue of 2 would otherwise block for
    // good.
    while (auto value = receiver.receive()) {
        ++count;
        sum += *value;
    }
    for (auto& producer : producers) producer.join();
    EXPECT_EQ(count, 400);
    // Producer p sends p * 1000 plus 0 to 99, and 0 to 99 add up to 4950: 600000 + 19800 = 619800.
    EXPECT_EQ(sum, (0 + 1000 + 2000 + 3000) * 100L + 4 * 4950L);
}

}  // namespace
}  // namespace quill
