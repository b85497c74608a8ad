#pragma once

#include <algorithm>
#include <vector>

// A benchmark's figure over its rounds: the median, which counts, and the
// lowest and highest, printed beside it so that a loaded machine shows.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Spread spread_of(std::vector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    const std::size_t n = figures.size();
    const double median = n % 2 == 1 ? figures[n / 2] : (figures[n / 2 - 1] + figures[n / 2]) / 2;
    return {median, figures.front(), figures.back()};
}
