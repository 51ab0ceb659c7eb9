#pragma once

namespace corvane {

class ResultsStore;

// Appends rows as a listing of many archives gives them, some 77 characters
// each: 200 rows per archive name, 50 per folder, a numbered file in each
// ("/home/user/archives/backup-000.zip/projects/module-00/source/File_0000000.cpp"),
// then tells the views of them. Row i holds "File_" and i in seven digits.
void appendListingLikeRows(ResultsStore& store, int rows);

} // namespace corvane
