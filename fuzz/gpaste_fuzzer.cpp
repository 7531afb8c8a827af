// GPaste's history.xml, mutated from files the manager wrote: see history_fuzz.h.
#include "history_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return quill::fuzz::fuzz_history(quill::imports::Manager::GPaste, "history.xml", data, size);
}
