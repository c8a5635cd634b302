/*
 * A ring: `head_` is the oldest key, and the next goes `count_` places on: (14 + 3) % 16 = 1.
 */
#include "platform/keyboard.h"

namespace vk {

bool KeyRing::push(Key key) {
    if (count_ == kCapacity) return false;
    keys_[(head_ + count_) % kCapacity] = key;
    ++count_;
    return true;
}

std::optional<Key> KeyRing::pop() {
    if (count_ == 0) return std::nullopt;
    const Key key = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return key;
}

}  // namespace vk
