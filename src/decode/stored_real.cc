#include "decode/stored_real.h"

#include <array>
#include <cfloat>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "text/number_text.h"

namespace histconv {

namespace {

constexpr double kPow10[kMaxExactPow10 + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^k in extended precision, built by the repeated multiplication SQLite uses (exact
// for these k).
constexpr std::array<long double, kMaxExactPow10 + 1> kExtendedPow10 = [] {
  std::array<long double, kMaxExactPow10 + 1> table{};
  long double scale = 1.0L;
  for (long double& power : table) {
    power = scale;
    scale *= 10.0L;
  }
  return table;
}();
static_assert(kExtendedPow10[kMaxExactPow10] == 1e22L);

double ExtendedQuotient(int64_t raw, int k) {
  if (k == 0) return static_cast<double>(raw);
  return static_cast<double>(static_cast<long double>(raw) / kExtendedPow10[k]);
}

double NearestQuotient(int64_t raw, int k) { return static_cast<double>(raw) / kPow10[k]; }

struct ProbeValue {
  int64_t raw;
  int k;
};

// Quotients of the decoders' kind, mostly ones where the two readings differ.
std::vector<ProbeValue> ProbeValues() {
  std::vector<ProbeValue> probes;
  uint64_t state = 0x9E3779B97F4A7C15ULL;
  auto next = [&state] {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return state >> 17;
  };
  int telling = 0;
  int plain = 0;
  // Where long double is double, the two readings never differ: no search for such values.
  const int tries = LDBL_MANT_DIG > DBL_MANT_DIG ? 4000000 : 8;
  for (int i = 0; i < tries && telling < 24; ++i) {
    uint64_t r = next();
    int64_t raw = static_cast<int32_t>(static_cast<uint32_t>(r));
    int k = 1 + static_cast<int>((r >> 32) % 9);
    bool differs = ExtendedQuotient(raw, k) != NearestQuotient(raw, k);
    if (differs) {
      probes.push_back({raw, k});
      ++telling;
    } else if (plain < 8) {
      probes.push_back({raw, k});
      ++plain;
    }
  }
  probes.push_back({1, 6});
  probes.push_back({-5, 1});
  probes.push_back({2147483647, 9});
  probes.push_back({-2147483647 - 1, 3});
  return probes;
}

LiteralReals ProbeLinkedLibrary() {
  try {
    std::vector<ProbeValue> probes = ProbeValues();
    std::string query = "SELECT ";
    for (size_t i = 0; i < probes.size(); ++i) {
      if (i) query += ", ";
      query += GeneralText(NearestQuotient(probes[i].raw, probes[i].k));
    }
    sql::Connection connection(":memory:");
    sql::Statement statement = connection.Prepare(query);
    if (!statement.Step()) return LiteralReals::kText;
    bool extended = true;
    bool nearest = true;
    for (size_t i = 0; i < probes.size(); ++i) {
      int type = statement.ColumnType(static_cast<int>(i));
      if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) return LiteralReals::kText;
      double stored = statement.ColumnDouble(static_cast<int>(i));
      extended = extended && stored == ExtendedQuotient(probes[i].raw, probes[i].k);
      nearest = nearest && stored == NearestQuotient(probes[i].raw, probes[i].k);
    }
    if (extended) return LiteralReals::kExtendedDivision;
    if (nearest) return LiteralReals::kNearest;
  } catch (const std::exception&) {
  }
  return LiteralReals::kText;
}

}  // namespace

LiteralReals LiteralRealMode() {
  static const LiteralReals mode = ProbeLinkedLibrary();
  return mode;
}

double ExactPow10(int k) { return kPow10[k]; }

int ExactPow10Index(double value) {
  for (int k = 0; k <= kMaxExactPow10; ++k) {
    if (value == kPow10[k]) return k;
  }
  return -1;
}

double StoredQuotient(int64_t raw, int k, LiteralReals mode) {
  return mode == LiteralReals::kExtendedDivision ? ExtendedQuotient(raw, k)
                                                 : NearestQuotient(raw, k);
}

}  // namespace histconv
