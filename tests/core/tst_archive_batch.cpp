// What decides whether an archive of a batch is trusted: the folder name the
// archiver gives it (or that it must go alone), the arguments, and the
// reading of the archiver's output, section by section.
#include "core/index/archiver_listing.h"
#include "core/listing/archive_batch.h"

#include <QtTest>

using namespace corvane;

class TestArchiveBatch : public QObject {
    Q_OBJECT
private slots:
    void folderNames_data()
    {
        QTest::addColumn<QString>("path");
        // An empty folder means batchFolderFor declines the path, and the archive is handled on
        // its own outside a batch.
        QTest::addColumn<QString>("folder"); // "" : alone
        QTest::newRow("zip") << "/a/one.zip"
                             << "one";
        // Only the last extension is stripped: "t.tar.gz" gives "t.tar".
        QTest::newRow("last extension only") << "/a/t.tar.gz"
                                             << "t.tar";
        QTest::newRow("upper-case extension") << "/a/X.ZIP"
                                              << "X";
        QTest::newRow("hidden name") << "/a/.h.zip"
                                     << ".h";
        QTest::newRow("spaces inside") << "/a b/we ird.zip"
                                       << "we ird";
        // Without an extension the expected name is the file name plus "~": "noext" gives
        // "noext~". A name that is only a dot and an extension is taken as hidden and
        // extensionless, so ".zip" gives ".zip~".
        QTest::newRow("no extension (the archiver adds ~)") << "/a/noext"
                                                            << "noext~";
        QTest::newRow("only an extension: a hidden name") << "/a/.zip"
                                                          << ".zip~";
        // Any name whose folder would end in a space or a dot is declined. That covers a trailing
        // space, a trailing dot, and a stem ending in either.
        QTest::newRow("no extension, ends in a space") << "/a/noext "
                                                       << "";
        QTest::newRow("ends in a dot") << "/a/x."
                                       << "";
        QTest::newRow("stem ends in a dot") << "/a/dot..zip"
                                            << "";
        QTest::newRow("stem ends in a space") << "/a/trail .zip"
                                              << "";
        // An extension holding anything but letters and digits, here '-', makes the name unfit.
        QTest::newRow("extension not plain") << "/a/x.z-p"
                                             << "";
        // These characters, from here down to the backslash, all make the path go alone.
        QTest::newRow("wildcard *") << "/a/a*b.zip"
                                    << "";
        QTest::newRow("wildcard ?") << "/a/q?.zip"
                                    << "";
        QTest::newRow("list mark @") << "/a/@l.zip"
                                     << "";
        QTest::newRow("!") << "/a/!b.zip"
                           << "";
        QTest::newRow("leading -") << "/a/-d.zip"
                                   << "";
        QTest::newRow("newline") << "/a/new\nline.zip"
                                 << "";
        QTest::newRow("backslash") << "/a/back\\slash.zip"
                                   << "";
        // One character outside ASCII is enough to decline the path.
        QTest::newRow("not ASCII") << QStringLiteral("/a/caf\u00e9.zip") << "";
        // The checks cover every part of the path, not just the file name.
        QTest::newRow("wildcard in a folder") << "/a*/x.zip"
                                              << "";
        // The path must be absolute and already normal: no ".", "..", or doubled slash.
        QTest::newRow("relative") << "a/x.zip"
                                  << "";
        QTest::newRow("dot-dot part") << "/a/../x.zip"
                                      << "";
        QTest::newRow("dot part") << "/a/./x.zip"
                                  << "";
        QTest::newRow("doubled slash") << "/a//x.zip"
                                       << "";
        // The archiver names these after the tar inside, as it names x.tar.gz.
        QTest::newRow("tgz") << "/a/x.tgz"
                             << "";
        QTest::newRow("TBZ2") << "/a/x.TBZ2"
                              << "";
        QTest::newRow("txz") << "/a/x.txz"
                             << "";
        QTest::newRow("tzst") << "/a/x.tzst"
                              << "";
        QTest::newRow("tar.gz") << "/a/x.tar.gz"
                                << "x.tar";
    }
    void folderNames()
    {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QCOMPARE(batchFolderFor(path), folder);
    }

    void arguments()
    {
        // The "*" in the output switch makes 7-Zip put each archive in a folder named after it;
        // batchFolderFor predicts that name. The archives come only from the list file via -ai@,
        // and -an keeps any name on the command line from being read as an archive. -bse1 routes
        // error messages to standard output, which is why the sections below carry ERROR lines
        // among the normal ones.
        QCOMPARE(batchArchiverArguments(QStringLiteral("tempBatch-2"), QStringLiteral("/run/list")),
                 (QStringList{"x", "-y", "-p", "-spd", "-bsp0", "-bse1", "-scsUTF-8", "-otempBatch-2/*", "-an",
                              "-ai@/run/list"}));
        QCOMPARE(
            batchListingArguments(QStringLiteral("/run/list")),
            (QStringList{"l", "-slt", "-y", "-p", "-sccUTF-8", "-spd", "-bse1", "-scsUTF-8", "-an", "-ai@/run/list"}));
        // One path per line, and the last line ends with a newline too.
        QCOMPARE(batchListText({QStringLiteral("/a/one.zip"), QStringLiteral("/b/two.7z")}),
                 QByteArray("/a/one.zip\n/b/two.7z\n"));
    }

    void sections_data()
    {
        QTest::addColumn<QByteArray>("output");
        // One letter per archive: y extracted cleanly, x not an archive at all, n unsure.
        QTest::addColumn<QString>("verdicts");

        // The banner and scan lines the archiver prints before its first section. Every row reuses
        // them.
        const QByteArray head = "\n7-Zip [64] 26.02\n\nScanning the drive for archives:\n2 files, 326 bytes\n\n";
        // A clean section runs: the "Extracting archive:" line, "--", the properties, a blank
        // line, then "Everything is Ok".
        const QByteArray one = "Extracting archive: /a/one.zip\n--\nPath = /a/one.zip\nType = zip\n"
                               "Physical Size = 163\n\nEverything is Ok\n\n";
        const QByteArray two = "Extracting archive: /a/two.gz\n--\nPath = /a/two.gz\nType = gzip\n"
                               "Headers Size = 10\n\nEverything is Ok\n\n";
        const QByteArray summary = "Archives: 2\nOK archives: 2\nFiles: 2\nSize:       14\nCompressed: 326\n";
        // The letters follow the order of the paths passed to batchVerdicts (one, then two), not
        // the output. Here two comes first in the output and both still read y.
        QTest::newRow("both clean, in the archiver's order") << head + two + one + summary << "yy";
        // A summary counting a failure does not change verdicts. Only the sections decide.
        QTest::newRow("the summary of a run with a failure")
            << head + one + two + "Archives: 2\nOK archives: 1\nCan't open as archive: 1\n"
            << "yy";
        // This "Open ERROR ... Is not archive" shape reads n, not x. Only the shape in notArchive
        // below gives x.
        QTest::newRow("one cannot be opened")
            << head + one +
                   "Extracting archive: /a/two.gz\nERROR: /a/two.gz\n/a/two.gz\nOpen ERROR: Cannot open the file "
                   "as [gzip] archive\n\n\nERRORS:\nIs not archive\n\n" +
                   summary
            << "yn";
        // A data error, a warning, or "No files to process" each make that one archive n, while
        // the other stays y.
        QTest::newRow("a data error")
            << head +
                   "Extracting archive: /a/one.zip\n--\nPath = /a/one.zip\nType = zip\n\nERROR: Data Error : f.txt\n\n"
                   "Sub items Errors: 1\n\nArchives with Errors: 1\n\n" +
                   two + summary
            << "ny";
        QTest::newRow("a warning after the properties")
            << head +
                   "Extracting archive: /a/one.zip\n--\nPath = /a/one.zip\nType = zip\n\nWARNINGS:\nThere are data "
                   "after the end of archive\n\nEverything is Ok\n\n" +
                   two
            << "ny";
        QTest::newRow("nothing to extract") << head +
                                                   "Extracting archive: /a/one.zip\n--\nPath = /a/one.zip\nType = "
                                                   "zip\n\nNo files to process\nEverything is Ok\n\n" +
                                                   two
                                            << "ny";
        // A section cut off before "Everything is Ok", or one that never appears, reads n.
        QTest::newRow("cut off by a stop") << head + one + "Extracting archive: /a/two.gz\n--\nPath = /a/two.gz\n"
                                           << "yn";
        QTest::newRow("one never reached") << head + one << "yn";
        // A Path property that differs from the section's header makes that section n.
        QTest::newRow("another archive's path in the properties")
            << head + "Extracting archive: /a/one.zip\n--\nPath = /a/two.gz\nType = zip\n\nEverything is Ok\n\n" + two
            << "ny";
        // An archive outside the batch, or one that appears twice, makes every verdict n. The
        // whole output is then distrusted, as it is when the output is empty.
        QTest::newRow("a name that is not in the batch") << head + one + two +
                                                                "Extracting archive: /a/three.zip\n--\nEverything "
                                                                "is Ok\n"
                                                         << "nn";
        QTest::newRow("an archive twice") << head + one + two + one << "nn";
        // Properties outside the expected set, and any text after "Everything is Ok", make the
        // section n.
        QTest::newRow("a comment: an unknown property") << head +
                                                               "Extracting archive: /a/one.zip\n--\nPath = "
                                                               "/a/one.zip\nType = zip\nComment = hi\n\nEverything "
                                                               "is Ok\n\n" +
                                                               two
                                                        << "ny";
        QTest::newRow("text after Everything is Ok")
            << head + "Extracting archive: /a/one.zip\n--\nPath = /a/one.zip\nType = zip\n\nEverything is Ok\nfoo\n\n" +
                   two
            << "ny";
        // Item properties after a "----" line are accepted here: an Ar archive with SubType deb
        // and its xz data member reads y.
        QTest::newRow("an item's properties (a .deb's data member)")
            << head +
                   "Extracting archive: /a/one.zip\n--\nPath = /a/one.zip\nType = Ar\nPhysical Size = 1\nSubType = "
                   "deb\n----\nPath = data.tar.xz\nSize = 4\nModified = 2024-01-01 00:00:00\nMode = -rw-r--r--\n"
                   "Type = xz\nMethod = LZMA2:23 CRC64\nStreams = 1\nBlocks = 1\n\nEverything is Ok\n\n" +
                   two
            << "yy";
        QTest::newRow("no output") << QByteArray() << "nn";
        // The one shape read as x: the ERROR line repeats the header's path, then "Cannot open the
        // file as archive", then blank lines only.
        const QByteArray notArchive =
            "Extracting archive: /a/two.gz\nERROR: /a/two.gz\nCannot open the file as archive\n\n\n";
        QTest::newRow("not an archive") << head + one + notArchive +
                                               "Archives: 2\nOK archives: 1\nCan't open as archive: 1\n"
                                        << "yx";
        // The x verdict holds wherever the section stands.
        QTest::newRow("not an archive, before the other") << head + notArchive + one << "yx";
        // Each variation reads n instead of x: an extra line after the message, another archive's
        // path in the ERROR line, or properties following it.
        QTest::newRow("not an archive, then more")
            << head + one + "Extracting archive: /a/two.gz\nERROR: /a/two.gz\nCannot open the file as archive\nfoo\n"
            << "yn";
        QTest::newRow("not an archive, another path")
            << head + one + "Extracting archive: /a/two.gz\nERROR: /a/one.zip\nCannot open the file as archive\n\n"
            << "yn";
        QTest::newRow("not an archive, then its properties")
            << head + one + notArchive + "--\nPath = /a/two.gz\nType = gzip\n\nEverything is Ok\n"
            << "yn";
    }
    void sections()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, verdicts);
        // One verdict per path, in the order of this list.
        const std::vector<BatchVerdict> got =
            batchVerdicts(output, {QStringLiteral("/a/one.zip"), QStringLiteral("/a/two.gz")});
        QString letters;
        for (BatchVerdict v : got)
            letters += v == BatchVerdict::Extracted      ? QLatin1Char('y')
                       : v == BatchVerdict::NotAnArchive ? QLatin1Char('x')
                                                         : QLatin1Char('n');
        QCOMPARE(letters, verdicts);
    }

    // A batch listing's parts, each as the listing reader then takes it (as
    // the output of an archiver that ended well): y rows, n the archive is
    // listed again alone.
    void listingParts_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("taken");
        QTest::addColumn<QStringList>("rows");

        const QByteArray head = "\n7-Zip [64] 26.02\n\nScanning the drive for archives:\n2 files, 400 bytes\n\n";
        // The xz item has no Path line. The expected row "one" shows the reader names it from the
        // archive path it is given, "/a/one.xz".
        const QByteArray xz = "Listing archive: /a/one.xz\n\n--\nPath = /a/one.xz\nType = xz\nPhysical Size = 60\n"
                              "Method = LZMA2:23 CRC64\nStreams = 1\nBlocks = 1\n\n----------\nSize = 5\n"
                              "Packed Size = 60\nMethod = LZMA2:23 CRC64\n\n";
        const QByteArray gz = "Listing archive: /a/two.gz\n\n--\nPath = /a/two.gz\nType = gzip\nHeaders Size = 20\n"
                              "\n----------\nPath = inner.txt\nSize = 5\nPacked Size = 25\nModified = \n"
                              "Host OS = 3\nCRC = 3610A686\n\n";
        const QByteArray badGz = "Listing archive: /a/two.gz\n\n\nERROR: /a/two.gz : /a/two.gz\nOpen ERROR: Cannot "
                                 "open the file as [gzip] archive\n\n\nERRORS:\nIs not archive\n\n\n";
        const QStringList both{"one", "inner.txt"};
        // Parts come back in the order of the paths (xz, then gz), so the rows do too, although
        // the output lists gz first.
        QTest::newRow("both, in the archiver's order") << head + gz + xz << "yy" << both;
        // The summary line after the last part falls inside the xz part, and that part is then not
        // taken either.
        QTest::newRow("one the archiver cannot open, its summary in the last part") << head + badGz + xz + "Errors: 1\n"
                                                                                    << "nn" << QStringList();
        QTest::newRow("one the archiver cannot open, the other first") << head + xz + badGz + "Errors: 1\n"
                                                                       << "yn" << QStringList{"one"};
        // The final newline is cut, so the warning lands inside the xz part before its closing
        // blank line.
        QTest::newRow("a warning inside a part")
            << head + xz.left(xz.size() - 1) + "WARNINGS:\nThere are data after the end of archive\n\n" + gz << "ny"
            << QStringList{"inner.txt"};
        // Output before the first "Listing archive:" line, an archive outside the batch, or one
        // seen twice empties every part.
        QTest::newRow("an error before the first archive")
            << head + "WARNING: No more files\n/a/three.gz\n\n" + xz + gz << "nn" << QStringList();
        QTest::newRow("an archive not in the batch") << head + xz + gz + "Listing archive: /a/three.gz\n\n"
                                                     << "nn" << QStringList();
        QTest::newRow("an archive twice") << head + xz + gz + xz << "nn" << QStringList();
        QTest::newRow("one never reached") << head + xz << "yn" << QStringList{"one"};
        QTest::newRow("no output") << QByteArray() << "nn" << QStringList();
    }
    void listingParts()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, taken);
        QFETCH(QStringList, rows);
        const QStringList paths{QStringLiteral("/a/one.xz"), QStringLiteral("/a/two.gz")};
        // batchListingParts always yields one part per path. An empty part stands for one not to
        // trust.
        const std::vector<QByteArray> parts = batchListingParts(output, paths);
        QCOMPARE(parts.size(), size_t(2));
        QString letters;
        QStringList got;
        for (size_t i = 0; i < parts.size(); ++i) {
            // Empty parts never reach the reader. Other parts are read with the archive's own
            // path, and a nullopt from the reader counts as n.
            const std::optional<QStringList> r =
                parts[i].isEmpty() ? std::nullopt : rowsFromArchiverListing(parts[i], 0, paths[int(i)]);
            letters += r ? QLatin1Char('y') : QLatin1Char('n');
            if (r)
                got += *r;
        }
        QCOMPARE(letters, taken);
        QCOMPARE(got, rows);
    }
};

QTEST_GUILESS_MAIN(TestArchiveBatch)
#include "tst_archive_batch.moc"
