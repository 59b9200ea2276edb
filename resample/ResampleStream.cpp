// SPDX-License-Identifier: GPL-2.0-or-later
// The plan of the streaming horizontal pass: dense weights per list, the runs of positions over which the same
// lists are open, and the reflected columns.

#include "resample/ResampleStream.h"

#include <algorithm>

namespace resample_detail {

bool PlanStream(const TContributorLists& lists, const std::uint8_t* kinds, int sourceWidth, TStreamPlan& plan) {
  plan = TStreamPlan{};
  plan.SourceWidth = sourceWidth;
  plan.Low = 0;
  plan.High = sourceWidth;
  for (int i = 0; i < lists.Count(); ++i) {
    if ((kinds[i] != lkFma && kinds[i] != lkDouble) || lists.Begin(i) == lists.End(i)) continue;
    const int first = lists.Candidates[lists.Start[i]];
    const int end = lists.Candidates[lists.Start[i + 1] - 1] + 1;
    // An lkDouble list's steps are exact in float up to its first entry that fails the bound.
    std::ptrdiff_t exact = 0;
    if (kinds[i] == lkDouble) ClassifyList(lists.Begin(i), lists.End(i), &exact);
    const int checked = kinds[i] == lkDouble ? lists.Candidates[lists.Start[i] + exact] : end;
    plan.Lists.push_back({i, first, end, plan.Weights.size(), kinds[i] == lkDouble, checked});
    plan.Weights.resize(plan.Weights.size() + static_cast<std::size_t>(end - first), 0.0f);
    for (std::size_t k = lists.Start[i]; k < lists.Start[i + 1]; ++k)
      plan.Weights[plan.Lists.back().Weight + static_cast<std::size_t>(lists.Candidates[k] - first)] =
          lists.Entries[k].Weight;
    plan.Low = std::min(plan.Low, first);
    plan.High = std::max(plan.High, end);
    // Mirrored edges as wide as the source again: a picture of a few pixels enlarged, or one column from many.
    if (static_cast<std::int64_t>(plan.High) - plan.Low > 3 * static_cast<std::int64_t>(sourceWidth) + 64) return false;
  }
  if (plan.Lists.empty()) return false;

  // Sweep the positions where lists open and close; lists stepped in double are left out of the segments.
  std::vector<int> bounds;
  for (const TStreamPlan::TList& l : plan.Lists) {
    if (l.Double) continue;
    bounds.push_back(l.First);
    bounds.push_back(l.End);
  }
  std::sort(bounds.begin(), bounds.end());
  bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
  std::vector<int> byFirst, open;
  for (int l = 0; l < static_cast<int>(plan.Lists.size()); ++l)
    if (!plan.Lists[l].Double) byFirst.push_back(l);
  std::stable_sort(byFirst.begin(), byFirst.end(),
                   [&](int a, int b) { return plan.Lists[a].First < plan.Lists[b].First; });
  std::size_t next = 0;
  for (std::size_t b = 0; b + 1 < bounds.size(); ++b) {
    const int first = bounds[b], end = bounds[b + 1];
    std::erase_if(open, [&](int l) { return plan.Lists[l].End <= first; });
    while (next < byFirst.size() && plan.Lists[byFirst[next]].First == first) open.push_back(byFirst[next++]);
    if (open.empty()) continue;
    if (static_cast<int>(open.size()) > kStreamMaxOpen) return false;
    TStreamPlan::TSegment s{first,
                            end,
                            static_cast<int>(plan.Open.size()),
                            static_cast<int>(open.size()),
                            static_cast<int>(plan.Closing.size()),
                            0};
    plan.Open.insert(plan.Open.end(), open.begin(), open.end());
    for (int l : open)
      if (plan.Lists[l].End == end) {
        plan.Closing.push_back(l);
        ++s.ClosingCount;
      }
    plan.Segments.push_back(s);
  }

  for (int j = plan.Low; j < plan.High; ++j)
    if (j < 0 || j >= sourceWidth) plan.Mirrors.push_back({j, ReflectIndex(j, sourceWidth)});
  return true;
}

}  // namespace resample_detail
