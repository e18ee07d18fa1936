// Cost per value of the JInt and JTime encodings, written and read back over 10^7 values of every
// width, beside a plain little-endian store and load of the same values in the same run.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "ut_records.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kValues = 10000000;

double nsPerValue(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kValues;
}

volatile int64_t sink;

// A mix of widths, as call counts and times are: mostly small, some large.
template <typename T>
std::vector<T> values(T large) {
    std::vector<T> v(kValues);
    uint64_t x = 88172645463325252ull;
    for (size_t i = 0; i < kValues; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        v[i] = (i % 4 == 0) ? (T)(x % (uint64_t)large) : (T)(x % 30000);
    }
    return v;
}

template <typename T, typename Write, typename Read>
void measure(const char* name, const std::vector<T>& v, Write write, Read read) {
    std::vector<unsigned char> buffer(kValues * 8);
    Clock::time_point start = Clock::now();
    unsigned char* p = buffer.data();
    for (T value : v) p += write(p, value);
    const double encode = nsPerValue(start);
    const size_t bytes = (size_t)(p - buffer.data());
    start = Clock::now();
    const unsigned char* q = buffer.data();
    int64_t sum = 0;
    bool same = true;
    for (size_t i = 0; i < kValues; ++i) {
        int n;
        const T value = read(q, &n);
        q += n;
        sum += value;
        same = same && value == v[i];
    }
    const double decode = nsPerValue(start);
    sink = sum;
    // The floor: fixed-width stores and loads of the same values.
    start = Clock::now();
    for (size_t i = 0; i < kValues; ++i) memcpy(buffer.data() + i * sizeof(T), &v[i], sizeof(T));
    int64_t plain = 0;
    for (size_t i = 0; i < kValues; ++i) {
        T value;
        memcpy(&value, buffer.data() + i * sizeof(T), sizeof(T));
        plain += value;
    }
    const double floor = nsPerValue(start);
    sink = plain;
    printf(
        "  %-5s encode %5.2f ns/value  decode %5.2f ns/value  (%.2f bytes/value; fixed-width store+load %.2f "
        "ns)%s\n",
        name, encode, decode, (double)bytes / kValues, floor, same ? "" : "  (values differ!)");
}

}  // namespace

int main() {
    printf("10^7 values\n");
    const int swap = UT_RECORD_SWAP;
    measure<int32_t>(
        "JInt", values<int32_t>(0x7FFEFFFF), [](unsigned char* p, int32_t v) { return UT_WriteJInt(p, v); },
        [swap](const unsigned char* p, int* n) { return UT_ConvertJInt(p, swap, n); });
    measure<int64_t>(
        "JTime", values<int64_t>(INT64_MAX), [](unsigned char* p, int64_t v) { return UT_WriteJTime(p, v); },
        [swap](const unsigned char* p, int* n) { return UT_ConvertJTime(p, swap, n); });
    return 0;
}
