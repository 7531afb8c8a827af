#pragma once

#include <functional>
#include <string>
#include <thread>

namespace quill {

// Starts a thread that carries `name` (Linux keeps only its first 15 bytes).
std::jthread spawn_named(std::string name, std::function<void(std::stop_token)> body);

// The name the kernel holds for the calling thread.
std::string current_thread_name();

// True on the process's initial thread.
bool on_main_thread();

}  // namespace quill
