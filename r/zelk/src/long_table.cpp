// The long data frame input: its columns handed as text to the command line's import
// of the long layout, so that both read the same rows the same way.
#include <Rcpp.h>

#include <string>
#include <vector>

#include "io/csv.hpp"
#include "io/import.hpp"

namespace {

std::vector<std::string> strings(Rcpp::CharacterVector v) {
    std::vector<std::string> out;
    out.reserve(v.size());
    for (R_xlen_t k = 0; k < v.size(); ++k)
        out.push_back(Rcpp::CharacterVector::is_na(v[k]) ? std::string()
                                                         : Rcpp::as<std::string>(v[k]));
    return out;
}

// The import's messages name its options; in R they are the arguments of zelk().
std::string inR(std::string message) {
    const std::pair<const char*, const char*> names[] = {{"--yea", "yea"},
                                                         {"--nay", "nay"},
                                                         {"--missing", "missing"},
                                                         {"--id-column", "id"},
                                                         {"--vote-column", "vote_id"},
                                                         {"--code-column", "code"}};
    for (const auto& [from, to] : names) {
        for (size_t at = message.find(from); at != std::string::npos;
             at = message.find(from, at + 1))
            message.replace(at, std::string(from).size(), to);
    }
    return message;
}

}  // namespace

// columns: a named list of character vectors, the data frame's columns as text (NA
// as ""). Returns the legislators' ids, names and parties, the roll calls and the
// vote digits (legislators by roll calls, 1 yea, 6 nay, 9 missing, 0 no row).
// [[Rcpp::export(.zelk_long)]]
Rcpp::List zelkLong(Rcpp::List columns, std::string id, std::string vote_id, std::string code,
                    std::string name, std::string party, Rcpp::CharacterVector yea,
                    Rcpp::CharacterVector nay, Rcpp::CharacterVector missing) {
    zelk::io::CsvTable table;
    table.file = "data frame";
    const Rcpp::CharacterVector header = columns.names();
    std::vector<std::vector<std::string>> fields;
    for (R_xlen_t c = 0; c < columns.size(); ++c) {
        table.header.push_back(Rcpp::as<std::string>(header[c]));
        fields.push_back(strings(columns[c]));
    }
    const size_t rows = fields.empty() ? 0 : fields[0].size();
    table.rows.resize(rows);
    for (size_t i = 0; i < rows; ++i) {
        table.rows[i].line = static_cast<long>(i + 1);
        for (const auto& column : fields) table.rows[i].fields.push_back(column[i]);
    }
    zelk::io::ImportOptions options;
    options.layout = zelk::io::Layout::Long;
    options.idColumn = id;
    options.voteIdColumn = vote_id;
    options.codeColumn = code;
    options.nameColumn = name;
    options.partyColumn = party;
    options.yea = strings(yea);
    options.nay = strings(nay);
    options.missing = strings(missing);

    zelk::io::LongVotes votes;
    try {
        votes = zelk::io::readLongVotes(table, options);
    } catch (const std::exception& e) {
        // The import counts the lines of a file; here a line is a row of the frame.
        std::string message = inR(e.what());
        const std::pair<const char*, const char*> places[] = {
            {"data frame line 1: no column", "data frame: no column"},
            {"data frame line ", "data frame row "},
            {"(the first is on line ", "(the first is in row "}};
        for (const auto& [from, to] : places) {
            const size_t at = message.find(from);
            if (at != std::string::npos) message.replace(at, std::string(from).size(), to);
        }
        Rcpp::stop(message);
    }
    const int n = static_cast<int>(votes.ids.size());
    const int m = static_cast<int>(votes.rollCalls.size());
    Rcpp::IntegerMatrix digits(n, m);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) digits(i, j) = votes.digits[i][j] - '0';
    return Rcpp::List::create(Rcpp::Named("ids") = votes.ids, Rcpp::Named("names") = votes.names,
                              Rcpp::Named("parties") = votes.parties,
                              Rcpp::Named("rollcalls") = votes.rollCalls,
                              Rcpp::Named("codes") = digits);
}
