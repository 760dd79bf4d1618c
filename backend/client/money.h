#pragma once

namespace kobu {

// An amount of rupees rounded to the paisa, half away from zero, on the
// decimal the amount reads as (the shortest text that reads back as it):
// 13.475 is 13.48 although its nearest double lies a hair below. The store
// and every surface round with this one function, so a bill's parts and
// their sums agree wherever they are computed. Not finite: unchanged.
double roundToPaisa(double amount);

} // namespace kobu
