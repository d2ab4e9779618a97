// Assembling rows from columns: RowReader pulls one value from every column per row (lazy);
// zip_columns joins columns that were read whole. Plain values owned by one caller.
#pragma once

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "vorn/columnar/columnar_error.h"
#include "vorn/columnar/limits.h"
#include "vorn/columnar/rows.h"

namespace vorn::columnar {

// Each row advances every column once, in column order, with the strict next(). The first
// error met is returned, even after an earlier column has ended; otherwise the rows are over
// when any column has ended. Extra values of longer columns are never read.
template <class Row, class... Decoders>
class RowReader {
  public:
    explicit RowReader(Decoders... columns) : columns_(std::move(columns)...) {}

    ColumnarResult<std::optional<Row>> next() {
        std::optional<ColumnarError> error;
        bool ended = false;
        auto values = std::apply(
            [&](auto&... column) { return std::tuple{pull(column, error, ended)...}; }, columns_);
        if (error) return std::unexpected(std::move(*error));
        if (ended) return std::nullopt;
        return std::apply([](auto&... value) { return Row{*value...}; }, values);
    }

    // Every remaining row; more than kMaxColumnValues rows is an OverflowError.
    ColumnarResult<std::vector<Row>> collect() {
        std::vector<Row> rows;
        while (true) {
            std::optional<Row> row = TRY(next());
            if (!row) return rows;
            if (rows.size() == kMaxColumnValues) {
                return std::unexpected(ColumnarError::OverflowError{});
            }
            rows.push_back(std::move(*row));
        }
    }

  private:
    template <class Decoder>
    static auto pull(Decoder& column, std::optional<ColumnarError>& error, bool& ended) {
        typename decltype(column.next())::value_type value;
        if (error) return value;  // braced initialisation runs the pulls in column order
        auto result = column.next();
        if (!result) {
            error = std::move(result.error());
        } else if (!*result) {
            ended = true;
        } else {
            value = std::move(*result);
        }
        return value;
    }

    std::tuple<Decoders...> columns_;
};

// Row i takes value i of every column; the row count is that of the shortest column and the
// values of longer columns beyond it are dropped.
template <class Row, class... Columns>
std::vector<Row> zip_columns(std::vector<Columns>... columns) {
    const size_t count = std::min({columns.size()...});
    std::vector<Row> rows;
    rows.reserve(count);
    for (size_t i = 0; i < count; ++i)
        rows.push_back(Row{std::move(columns[i])...});
    return rows;
}

}  // namespace vorn::columnar
