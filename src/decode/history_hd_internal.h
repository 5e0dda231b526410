// Pieces shared by the decoders of HistoryHD.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "decode/row_batch.h"
#include "decode/stored_real.h"
#include "trace/tracelog.h"

namespace histconv {

inline constexpr const char* kHistoryHDLabel = "..\\inc\\HistoryHD";

// The database-path form of a decoding: runs `decode` on a connection of its own to pathDB
// (an empty database is created when there is none) and closes it again. A failure to open
// or close it, or one that `decode` passes on, is traced under kHistoryHDLabel with `line`
// and `method`, written as a console line too when `echo` says so, and gives -1.
int32_t DecodeOnOwnConnection(const Velkor::Tracelog& trace, const std::string& pathDB,
                              int line, const char* method, bool echo,
                              const std::function<int32_t(sql::Connection&)>& decode);

// Takes back what the connection's open transaction, if any, stored, so that the caller's
// connection is left usable and without a transaction. Never throws.
void RollBackTransaction(sql::Connection& connection) noexcept;

// The end of a decoder's transaction after a failure: COMMIT, so that the statements already
// run stay, or ROLLBACK when the commit fails too. Either way the caller's connection is left
// without the transaction. Never throws.
void EndTransactionAfterFailure(sql::Connection& connection) noexcept;

// A decoder's final COMMIT. A commit that fails is passed on, after a ROLLBACK that leaves the
// caller's connection without the transaction.
void CommitTransaction(sql::Connection& connection);

// How one raw 32-bit value becomes a cell: as it is, or divided by a divisor.
struct ValuePlan {
  enum Kind : uint8_t {
    kRaw,      // the integer itself
    kStored,   // raw / 10^k as the linked SQLite stores the quotient's literal (mode)
    kText,     // the quotient's number text, left to SQLite to read
  };
  Kind kind = kRaw;
  LiteralReals mode = LiteralReals::kText;   // kStored: how SQLite reads the literal
  int k = 0;                                 // kStored: the divisor is 10^k, k >= 1
  double divisor = 1;                        // kText

  static ValuePlan Raw() { return {}; }
  // Division by the divisor, written as the 15-digit number text would be stored.
  static ValuePlan DivideBy(double divisor) {
    ValuePlan plan;
    const int k = ExactPow10Index(divisor);
    if (k == 0) return plan;   // raw / 1 is written as the integer itself
    const LiteralReals mode = LiteralRealMode();
    if (k > 0 && mode != LiteralReals::kText) {
      plan.kind = kStored;
      plan.mode = mode;
      plan.k = k;
    } else {
      plan.kind = kText;
      plan.divisor = divisor;
    }
    return plan;
  }

  Cell Apply(int32_t raw) const {
    switch (kind) {
      case kRaw: return Cell::Int(raw);
      case kStored: return Cell::Real(StoredQuotient(raw, k, mode));
      case kText: break;
    }
    // Left to SQLite to read; a quotient that is no finite number fails when its
    // statement runs, as its text (INF, NAN) would.
    return Cell::RealText(raw / divisor);
  }
};

// The plan of every value of a parameter record. With the switch on, the first S - 6
// parameter values of a service table of S rows are service values and stay undivided;
// every other value is divided by its own parameter's divisor. A parameter without a
// divisor stays undivided.
std::vector<ValuePlan> ParameterPlans(int parameters, bool divide,
                                      const std::vector<double>& divisors, int service_count);

}  // namespace histconv
