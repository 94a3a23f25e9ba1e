#pragma once
// Work on the records a pass copies that must see them one after another but need not hold the
// search up (pairing editions, counting when stations have data): the search's thread hands
// them over in buffers, of bounded number so that memory stays flat, to one thread of their own.
#include <functional>
#include <memory>
#include <string_view>

namespace varnel {

class Handoff {
 public:
  // `take` runs on the thread beside for each pair of texts added, in order (`second` a view
  // without data where none was given); `close` after the last.
  Handoff(std::function<void(std::string_view first, std::string_view second)> take,
          std::function<void()> close);
  ~Handoff();  // stops the thread without raising: for a search that ends by a failure
  Handoff(const Handoff&) = delete;
  Handoff& operator=(const Handoff&) = delete;

  // Raises what failed on the thread beside.
  void Add(std::string_view first, std::string_view second = {});
  // Hands over what is left, waits until all is taken and closed; raises what failed there.
  void Finish();

 private:
  struct Shared;
  void HandOver();
  std::unique_ptr<Shared> shared_;
};

}  // namespace varnel
