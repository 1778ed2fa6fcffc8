// A list of callbacks that an object raises as one of its events.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace qv {

template <typename... Args>
class Observers {
 public:
  using Callback = std::function<void(Args...)>;

  // Returns an id for Remove.
  int Add(Callback callback) {
    callbacks_.emplace_back(++lastId_, std::move(callback));
    return lastId_;
  }
  void Remove(int id) {
    std::erase_if(callbacks_, [id](const auto& c) { return c.first == id; });
  }
  // Raises the event; a callback added or removed meanwhile takes effect at the next raise.
  void operator()(Args... args) const {
    const auto callbacks = callbacks_;
    for (const auto& c : callbacks) c.second(args...);
  }

 private:
  std::vector<std::pair<int, Callback>> callbacks_;
  int lastId_ = 0;
};

}  // namespace qv
