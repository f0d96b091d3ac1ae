// Myers' shortest edit script between two lists of lines, and its unified diff.
#include "testing/line_diff.hpp"

#include <algorithm>

namespace tamblewick {

namespace {

// Beyond this many edits a diff is not worth the memory of its trace (about
// 4 D² bytes): what lies between the common ends is then shown as removed
// and added whole.
constexpr long MAX_EDITS = 2000;

using Lines = std::vector<std::string>;

// The furthest x reached on each diagonal k = x - y, for k in [-d - 1, d + 1].
struct Furthest {
  long d = 0;
  std::vector<long> x;
  long& at(long k) { return x[static_cast<std::size_t>(k + d + 1)]; }
  long at(long k) const { return x[static_cast<std::size_t>(k + d + 1)]; }
};

bool goes_down(const Furthest& v, long k, long d) {
  return k == -d || (k != d && v.at(k - 1) < v.at(k + 1));
}

// The edits between before[from_a, to_a) and after[from_b, to_b), which
// share no first or last line, appended to `script`.
void middle_edits(const Lines& a, const Lines& b, long from_a, long to_a, long from_b, long to_b,
                  std::vector<EditedLine>& script) {
  const long n = to_a - from_a;
  const long m = to_b - from_b;
  const auto whole = [&] {
    for (long x = from_a; x < to_a; ++x)
      script.push_back({Edit::removed, static_cast<std::size_t>(x)});
    for (long y = from_b; y < to_b; ++y)
      script.push_back({Edit::added, static_cast<std::size_t>(y)});
  };
  if (n == 0 || m == 0) return whole();
  const auto same = [&](long x, long y) {
    return a[static_cast<std::size_t>(from_a + x)] == b[static_cast<std::size_t>(from_b + y)];
  };
  // trace[d]: the furthest points before step d.
  std::vector<Furthest> trace;
  Furthest v{0, std::vector<long>(3, 0)};
  long found = -1;
  for (long d = 0; d <= std::min(n + m, MAX_EDITS) && found < 0; ++d) {
    trace.push_back(v);
    Furthest next{d, std::vector<long>(static_cast<std::size_t>(2 * d + 3), 0)};
    for (long k = -d; k <= d; k += 2) {
      long x = goes_down(v, k, d) ? v.at(k + 1) : v.at(k - 1) + 1;
      long y = x - k;
      while (x < n && y < m && same(x, y)) ++x, ++y;
      next.at(k) = x;
      if (x >= n && y >= m) found = d;
    }
    v = std::move(next);
    v.d = d + 1;
    v.x.insert(v.x.begin(), 0);
    v.x.push_back(0);
  }
  if (found < 0) return whole();
  std::vector<EditedLine> backwards;
  long x = n, y = m;
  for (long d = found; d >= 0; --d) {
    const Furthest& before = trace[static_cast<std::size_t>(d)];
    const long k = x - y;
    const long previous_k = goes_down(before, k, d) ? k + 1 : k - 1;
    const long previous_x = d == 0 ? 0 : before.at(previous_k);
    const long previous_y = d == 0 ? 0 : previous_x - previous_k;
    while (x > previous_x && y > previous_y) {
      --x, --y;
      backwards.push_back({Edit::kept, static_cast<std::size_t>(from_a + x)});
    }
    if (d > 0) {
      if (x == previous_x)
        backwards.push_back({Edit::added, static_cast<std::size_t>(from_b + previous_y)});
      else
        backwards.push_back({Edit::removed, static_cast<std::size_t>(from_a + previous_x)});
    }
    x = previous_x, y = previous_y;
  }
  script.insert(script.end(), backwards.rbegin(), backwards.rend());
}

}  // namespace

std::vector<EditedLine> diff_lines(const Lines& before, const Lines& after) {
  std::vector<EditedLine> script;
  const long n = static_cast<long>(before.size());
  const long m = static_cast<long>(after.size());
  long head = 0;
  while (head < n && head < m && before[head] == after[head]) ++head;
  long tail = 0;
  while (tail < n - head && tail < m - head && before[n - 1 - tail] == after[m - 1 - tail]) ++tail;
  for (long i = 0; i < head; ++i) script.push_back({Edit::kept, static_cast<std::size_t>(i)});
  middle_edits(before, after, head, n - tail, head, m - tail, script);
  for (long i = n - tail; i < n; ++i) script.push_back({Edit::kept, static_cast<std::size_t>(i)});
  return script;
}

std::string unified_diff(const Lines& before, const Lines& after, const DiffSides& sides) {
  const std::vector<EditedLine> script = diff_lines(before, after);
  std::vector<std::size_t> changes;
  for (std::size_t i = 0; i < script.size(); ++i)
    if (script[i].edit != Edit::kept) changes.push_back(i);
  if (changes.empty()) return {};
  std::string text = "--- " + sides.before_name + "\n+++ " + sides.after_name + "\n";
  const auto context = static_cast<std::size_t>(sides.context);
  std::size_t next_change = 0;
  while (next_change < changes.size()) {
    // A hunk runs from `context` lines before a change to `context` lines
    // after the last change that follows within twice the context.
    const std::size_t first = changes[next_change] > context ? changes[next_change] - context : 0;
    std::size_t last_change = changes[next_change];
    while (next_change + 1 < changes.size() &&
           changes[next_change + 1] <= last_change + 2 * context + 1)
      last_change = changes[++next_change];
    ++next_change;
    const std::size_t end = std::min(script.size(), last_change + context + 1);
    // Line numbers where the hunk starts on each side.
    long old_line = sides.first_line, new_line = sides.first_line;
    for (std::size_t i = 0; i < first; ++i) {
      if (script[i].edit != Edit::added) ++old_line;
      if (script[i].edit != Edit::removed) ++new_line;
    }
    long old_count = 0, new_count = 0;
    std::string body;
    for (std::size_t i = first; i < end; ++i) {
      const EditedLine& line = script[i];
      const char mark = line.edit == Edit::kept ? ' ' : line.edit == Edit::removed ? '-' : '+';
      body += mark;
      body += line.edit == Edit::added ? after[line.index] : before[line.index];
      body += '\n';
      if (line.edit != Edit::added) ++old_count;
      if (line.edit != Edit::removed) ++new_count;
    }
    const auto range = [](long start, long count) {
      return std::to_string(count == 0 ? start - 1 : start) + "," + std::to_string(count);
    };
    text += "@@ -" + range(old_line, old_count) + " +" + range(new_line, new_count) + " @@\n";
    text += body;
  }
  return text;
}

}  // namespace tamblewick
