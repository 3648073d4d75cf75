#pragma once
// The one summary every benchmark figure uses: the median (the mean of the middle two for an even count).
#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench
