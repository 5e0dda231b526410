// The element list and the export statement. The element list names the attributes of every
// object: "date", then every ormelia item in table order (the settings items, whose values
// the snapshot gives, before the parameter items, whose values are the statement's columns).
// The export statement selects DTime and the parameter items' columns from params, within
// the export window.
//
// The window bounds are never written into statement text: the statement holds one "?" per
// bound present (begin first), and every statement that runs it binds the bounds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.h"
#include "export/context_reader.h"
#include "export/params_feed.h"

namespace histconv {

// "date" and every ormelia name.
std::vector<std::string> ReadElementList(ContextReader& reader);

// The parameter column list ("p1,p5,..."): the column of each parameter item in order, the
// item "iPump" re-pointed to the pump id when one is given (the version fix). Throws Error
// for an id that is no integer and for an empty list.
std::string ParameterColumns(const std::vector<ContextItem>& items, std::optional<int64_t> pump);
// The dictionary ids of those columns, in order; fails as ParameterColumns fails.
std::vector<int64_t> ParameterIds(const std::vector<ContextItem>& items, std::optional<int64_t> pump);

// The window condition with placeholders (" WHERE DTime >= ? AND DTime <= ?" and the forms
// of one bound), empty without bounds.
std::string WindowCondition(const std::optional<std::string>& begin,
                            const std::optional<std::string>& end);

// The export statement over the parameter columns, with the window condition.
std::string ExportStatement(const std::string& columns, const std::optional<std::string>& begin,
                            const std::optional<std::string>& end);

// Binds the bounds present to the statement's placeholders in order (begin, end); a
// statement with fewer placeholders takes the first ones.
void BindWindow(sql::Statement& statement, const std::optional<std::string>& begin,
                const std::optional<std::string>& end);

// The greatest DTime among the rows of a statement run over the window; empty when none.
std::string LatestTime(sql::Connection& db, const std::string& statement,
                       const std::optional<std::string>& begin,
                       const std::optional<std::string>& end);
// The same of the rows of a feed (the statement is prepared all the same, to fail alike).
std::string LatestTime(sql::Connection& db, const std::string& statement,
                       const std::optional<std::string>& begin,
                       const std::optional<std::string>& end, ParamsFeed& feed);

}  // namespace histconv
