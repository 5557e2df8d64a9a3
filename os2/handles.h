// The platform's one handle table. A handle is a small integer naming a slot; a slot freed makes
// every handle to it stale, and a null, stale or foreign handle finds nothing, so a call given
// one fails harmlessly. Freed slots are handed out again last, so a stale handle does not soon
// name something new, and a slot is retired before its generation could come round again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "api/os2types.h"

namespace os2 {

// Windows and presentation spaces: (generation << 16) | (First + slot). Values below First are
// the face's special handles; the generation is never 0, so no handle has an empty high half.
template <uint32_t First>
struct GenerationHandles {
  static constexpr std::size_t kMaxSlots = 0x10000 - First;
  static constexpr bool kGenerations = true;
  static uint32_t Encode(std::size_t slot, uint16_t generation) {
    return (static_cast<uint32_t>(generation) << 16) | static_cast<uint32_t>(slot + First);
  }
  static bool Decode(uint32_t h, std::size_t& slot, uint16_t& generation) {
    if ((h & 0xFFFFu) < First) return false;
    slot = (h & 0xFFFFu) - First;
    generation = static_cast<uint16_t>(h >> 16);
    return true;
  }
};

// Search handles: 32 bits of slot number alone, 2 upward, skipping HDIR_CREATE (HDIR_SYSTEM, 1,
// is a handle of its own), so the table grows as far as memory allows. Staleness rests on the
// order of reuse alone.
struct SearchHandleFormat {
  static constexpr uint32_t kSystem = 1;       // SearchHandleFormat::kSystem
  static constexpr uint32_t kCreate = 0xFFFF;  // HDIR_CREATE
  static constexpr ULONGLONG kFirst = 2;
  static constexpr std::size_t kMaxSlots = 0xFFFFFFFFull - kFirst;  // every value but 0xFFFF
  static constexpr bool kGenerations = false;
  static uint32_t Encode(std::size_t slot, uint16_t) {
    ULONGLONG h = slot + kFirst;
    return static_cast<uint32_t>(h >= kCreate ? h + 1 : h);
  }
  static bool Decode(uint32_t h, std::size_t& slot, uint16_t& generation) {
    if (h < kFirst || h == kCreate) return false;
    slot = static_cast<std::size_t>(h < kCreate ? h - kFirst : h - kFirst - 1);
    generation = 0;
    return true;
  }
};

template <class T, class Format>
class HandleTable {
 public:
  // A handle to a new slot holding value; 0 when the table is full or memory ran out.
  uint32_t Add(std::unique_ptr<T> value) {
    std::size_t i;
    if (!free_.empty()) {
      i = free_.front();
      free_.pop_front();
    } else if (slots_.size() < Format::kMaxSlots) {
      i = slots_.size();
      try {
        slots_.emplace_back();
      } catch (const std::bad_alloc&) {
        return 0;
      }
    } else {
      return 0;
    }
    slots_[i].value = std::move(value);
    ++count_;
    return Format::Encode(i, slots_[i].generation);
  }

  // The value a handle names, or null.
  T* Find(uint32_t h) {
    Slot* s = SlotOf(h);
    return s ? s->value.get() : nullptr;
  }

  // Takes the value out; every handle to its slot is stale from now on.
  std::unique_ptr<T> Remove(uint32_t h) {
    Slot* s = SlotOf(h);
    if (!s) return nullptr;
    std::unique_ptr<T> value = std::move(s->value);
    // A slot whose generations are all used up is not handed out again: a new one would answer
    // to a handle of its first use.
    if (!Format::kGenerations || s->generation != UINT16_MAX) {
      ++s->generation;
      free_.push_back(static_cast<std::size_t>(s - slots_.data()));
    }
    --count_;
    return value;
  }

  std::size_t size() const { return count_; }

  // f(T&) for every value held, in slot order.
  template <class F>
  void ForEach(F f) {
    for (Slot& s : slots_)
      if (s.value) f(*s.value);
  }

 private:
  struct Slot {
    uint16_t generation = 1;
    std::unique_ptr<T> value;
  };
  Slot* SlotOf(uint32_t h) {
    std::size_t i = 0;
    uint16_t generation = 0;
    if (!Format::Decode(h, i, generation) || i >= slots_.size()) return nullptr;
    Slot& s = slots_[i];
    if (!s.value || (Format::kGenerations && s.generation != generation)) return nullptr;
    return &s;
  }
  std::vector<Slot> slots_;
  std::deque<std::size_t> free_;
  std::size_t count_ = 0;
};

// The kernels' search handles: HDIR_SYSTEM is a slot of its own, reopened rather than created.
template <class T>
class SearchHandles {
 public:
  // The value of an open handle, or null.
  T* Find(uint32_t h) {
    if (h == SearchHandleFormat::kSystem) return system_.get();
    return table_.Find(h);
  }
  // A new handle (HDIR_CREATE) or HDIR_SYSTEM opened afresh; 0 when none is left.
  uint32_t Open(uint32_t wanted) {
    if (wanted == SearchHandleFormat::kSystem) {
      if (!system_) system_ = std::make_unique<T>();
      return SearchHandleFormat::kSystem;
    }
    std::unique_ptr<T> value = std::move(spare_);
    if (!value) {
      try {
        value = std::make_unique<T>();
      } catch (const std::bad_alloc&) {
        return 0;
      }
    }
    return table_.Add(std::move(value));
  }
  void Close(uint32_t h) {
    if (h == SearchHandleFormat::kSystem) {
      system_.reset();
      return;
    }
    std::unique_ptr<T> value = table_.Remove(h);
    // A scan closes a search per directory and opens the next at once: that one is made new in
    // this one's memory, and what this one held is let go of now, as it would have been.
    if constexpr (std::is_nothrow_default_constructible_v<T>) {
      if (value && !spare_) {
        std::destroy_at(value.get());
        std::construct_at(value.get());
        spare_ = std::move(value);
      }
    }
  }
  int OpenCount() const { return static_cast<int>(table_.size() + (system_ ? 1 : 0)); }
  template <class F>
  void ForEachOpen(F f) {
    if (system_) f(*system_);
    table_.ForEach(f);
  }

 private:
  HandleTable<T, SearchHandleFormat> table_;
  std::unique_ptr<T> system_;
  std::unique_ptr<T> spare_;  // a closed search's, for the next
};

}  // namespace os2
