/*
 * Runs a query and streams its rows through a writer into a temporary file beside the target,
 * which a rename then puts in place. Progress and the request to stop pass through atomics, so
 * another thread can watch and cancel. Once the temporary file exists, failures lead to the end of
 * ExportRows, where it is removed.
 */
#include "grid/row_export.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "db/quote.h"
#include "db/result.h"
#include "db/text.h"

namespace {

// The process's file-creation mask, read without changing it (umask() would, for
// every thread at once).
mode_t CreationMask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // A line holding 0022 after the label is read as octal 022; without such a line that same
    // value is assumed.
    while (std::getline(status, line))
        if (line.compare(0, 6, "Umask:") == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

// A new empty file beside path, named after it, with the permissions a new file
// gets; its name, or "" when none can be made.
std::string NewTemporaryFile(const std::string& path)
{
    std::string name = path + ".partial-XXXXXX";
    // mkstemp writes the chosen name over the X's, so it needs the string's own writable buffer.
    const int descriptor = mkstemp(name.data());
    if (descriptor < 0)
        return std::string();
    // mkstemp opens the file to its owner alone; with a mask of 022 this widens it to 0644.
    const bool permitted = fchmod(descriptor, 0666 & ~CreationMask()) == 0;
    close(descriptor);
    if (!permitted) {
        std::remove(name.c_str());
        return std::string();
    }
    return name;
}

} // namespace

bool ExportRows(dbConnection* connection, const wxString& sql, const wxString& countSql, const wxString& path,
                const dbExportFormat& format, dbExportProgress& progress, wxString& error)
{
    if (!countSql.empty()) {
        dbResult count(connection);
        // A count that fails leaves the total unknown, and the export goes on without it.
        if (count.Query(countSql) && count.GetRowCount() == 1 && count.GetCell(0, 0))
            progress.m_total = std::strtoll(count.GetCell(0, 0), nullptr, 10);
    }
    const std::string target = dbBytes(path);
    const std::string temporary = NewTemporaryFile(target);
    if (temporary.empty()) {
        error = "cannot write in the folder of " + path;
        return false;
    }
    bool written = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        dbRowWriter writer(out, format.m_mode, format.m_separator);
        bool begun = false;
        std::vector<const char*> cells;
        // Owns the BLOB literals whose pointers go into cells, keeping them alive until the row is
        // written.
        std::vector<std::string> blobs;
        dbResult rows(connection);
        const bool read = rows.QueryEach(sql, [&](const dbResult& row) {
            // The column names are taken at the first row; a result without rows gets its Begin
            // after the query instead.
            if (!begun) {
                writer.Begin(row.GetStatementColumns().back());
                begun = true;
            }
            cells.resize(row.GetColumnCount());
            blobs.resize(row.GetColumnCount());
            for (int c = 0; c < row.GetColumnCount(); ++c) {
                cells[c] = row.GetCell(0, c);
                // The files hold text: a BLOB's bytes, zero bytes and all, go as its
                // literal, as Copy gives them.
                if (cells[c] && row.IsBlobCell(0, c)) {
                    blobs[c] = dbBytes(QuoteSqlBlob(std::string(cells[c], row.GetCellLength(0, c))));
                    cells[c] = blobs[c].c_str();
                }
            }
            writer.Row(cells);
            ++progress.m_rows;
            // A cancel or a failed write is noticed after each row, which ends the reading early.
            return !progress.m_cancel && out.good();
        });
        if (!read) {
            error = rows.GetError();
        } else if (progress.m_cancel) {
            error = "cancelled";
        } else {
            if (!begun && !rows.GetStatementColumns().empty())
                writer.Begin(rows.GetStatementColumns().back());
            writer.End();
            // Buffered data may fail to reach the disk only here or at the close, so both are
            // checked before the file counts as written.
            out.flush();
            written = out.good();
            out.close();
            written = written && !out.fail();
            if (!written)
                error = "cannot write " + path;
        }
    }
    // The stream is closed by now, and as both names are in one folder the rename replaces the
    // target in a single step.
    if (written && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = "cannot write " + path;
        written = false;
    }
    if (!written)
        std::remove(temporary.c_str());
    return written;
}
