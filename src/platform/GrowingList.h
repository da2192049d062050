// A list that grows by doubling and reports, instead of throwing, when its
// memory cannot be had: for what a load keeps of every record. Its items
// move when it grows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>

template <class Item>
class GrowingList {
public:
  std::size_t Size() const { return Used; }
  const Item& operator[](std::size_t I) const { return Items[I]; }
  Item* Last() { return Used != 0 ? &Items[Used - 1] : nullptr; }
  [[nodiscard]] bool Add(Item Entry)
  {
    if (Used == Capacity) {
      const std::size_t Larger = Capacity == 0 ? 1024 : 2 * Capacity;
      std::unique_ptr<Item[]> Grown(new (std::nothrow) Item[Larger]);
      if (!Grown)
        return false;
      std::move(Items.get(), Items.get() + Used, Grown.get());
      Items = std::move(Grown);
      Capacity = Larger;
    }
    Items[Used++] = std::move(Entry);
    return true;
  }

private:
  std::unique_ptr<Item[]> Items;
  std::size_t Used = 0;
  std::size_t Capacity = 0;
};
