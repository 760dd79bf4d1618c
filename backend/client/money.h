#pragma once

namespace kobu {

// An amount of rupees rounded to the paisa, half away from zero, on the
// decimal the amount reads as (the shortest text that reads back as it):
// 13.475 is 13.48 although its nearest double lies a hair below. The store
// and every surface round with this one function, so a bill's parts and
// their sums agree wherever they are computed. Not finite: unchanged.
double roundToPaisa(double amount);

// An amount shared out evenly (an average), to the paisa half away from
// zero on the exact quotient of the amount in paise: 1,855.47 over 6 is
// 309.25, where the double nearest 309.245 would round down. No parts: 0.
double averageToPaisa(double amount, long long parts);

} // namespace kobu
