/*
 * Parses the archive lister's command-line arguments into a CommandLineOptions value and supplies
 * its usage and help texts. parseCommandLine walks the arguments once, left to right: plain words
 * become PATHs, "-" and --files-from record a list to read together with the count of PATHs before
 * it, and each option sets a field or a local flag. The first wrong value ends the walk with an
 * error message. Flags that combine are resolved after the walk into one line end and one row
 * style. Arguments arrive as raw bytes and become QString through decodeNativePath.
 */
#include "programs/corvane-list/command_line_options.h"

#include "platform/native_path.h"

namespace corvane {

namespace {

// "--name=value" gives value; anything else nothing.
bool splitInlineValue(const std::string& argument, const std::string& name, std::string& value)
{
    // Three tests in order: the argument must be longer than the name, start with it, and have '='
    // right after it, so "--extra" is not read as "--ext" with a value. "--ext=" passes with an
    // empty value, which each caller checks.
    if (argument.size() <= name.size() || argument.compare(0, name.size(), name) != 0 || argument[name.size()] != '=')
        return false;
    // Everything after the first '=' is kept as raw bytes: "--ext=a=b" gives "a=b".
    value = argument.substr(name.size() + 1);
    return true;
}

// Adds the comma-separated extensions of one --ext value; false with error
// set when one is empty or cannot be matched.
bool addExtensions(const std::string& value, QStringList& extensions, QString& error)
{
    // Splitting on every comma means "zip,,7z" or a trailing comma yields an empty part, refused
    // just below.
    const QStringList parts = decodeNativePath(value).split(QLatin1Char(','));
    for (const QString& extension : parts) {
        if (extension.isEmpty()) {
            error = QStringLiteral("--ext %1: An extension in the list is empty").arg(decodeNativePath(value));
            return false;
        }
        // Each part is checked on its own, so in "zip,a[b" the second part is reported with its
        // own message.
        const QString reason = unsupportedExtensionReason(extension);
        if (!reason.isEmpty()) {
            error = reason;
            return false;
        }
        // The folder search ignores case, so "ZIP" after "zip" adds nothing.
        if (!extensions.contains(extension, Qt::CaseInsensitive))
            extensions.append(extension);
    }
    // True only when every part was non-empty and matchable.
    return true;
}

} // namespace

// Returns a message for an extension the folder search cannot match, or an empty string when it
// can; callers test isEmpty().
QString unsupportedExtensionReason(const QString& extension)
{
    // Each UTF-16 unit is checked; the first refused one decides the message.
    for (const QChar c : extension) {
        const char16_t u = c.unicode();
        // The folder search knows only * and ?, so brackets and braces would be taken literally; a
        // slash cannot be part of a single file name.
        if (u == u'[' || u == u']' || u == u'{' || u == u'}' || u == u'/')
            return QStringLiteral("--ext %1: The folder search cannot match \"%2\" (it knows * and ? only)")
                .arg(extension, c);
        // Below 0x20 covers tab, newline and the other C0 controls; 0x7f is DEL.
        if (u < 0x20 || u == 0x7f)
            return QStringLiteral("--ext %1: A control character cannot be matched").arg(extension);
    }
    return QString();
}

QString usageLine()
{
    return QStringLiteral("Usage: corvane-list [options] PATH...");
}

QString helpText()
{
    // The raw string begins with a newline, so the help text starts on the line after the usage
    // line.
    return usageLine() + QStringLiteral(R"(
Lists the files inside archives, one row ARCHIVE/INNER/PATH per file, the
same rows in the same order as the Corvane window saves them.

A PATH that is a file is listed as an archive. A PATH that is a folder is
searched, sub-folders included, for the files named *.EXT, as the window's
"Add All Zip Files In Folder" does.

A PATH "-" reads further PATHs from standard input, as --files-from -.

Options:
  --ext EXT[,EXT...]  extension searched for in folders (default zip;
                      * takes every file); a comma list, and each --ext
                      adds more: --ext zip,7z --ext tar.gz. Only * and ?
                      are wildcards; [ ] { } and / are refused
  --files-from FILE   read PATHs from FILE, one a line (- for standard
                      input); with -0 they are separated by NUL bytes, as
                      find -print0 writes them
  --index             read each archive's own index where it gives exactly the
                      rows extraction would (zip, 7z and plain tar in the
                      program; gz, bz2, xz, zst, ar, .deb and cpio through
                      7-Zip's listing), and extract the rest: other formats
                      and any archive whose index is not plainly the same
                      (the default: far faster)
  --extract           extract every archive, as the window does by default
  --one-at-a-time     start an archiver for each archive extracted, instead
                      of having one archiver extract a batch of small
                      archives (slower; the same rows and reasons)
  --skip-non-archives a file the archiver cannot open as an archive of any
                      kind is passed over: no line on standard error, and
                      it does not make the exit status 1
  --jobs N            run at most N archivers at once, 1 to 4 (default: one
                      per processor core, at most 4); the rows keep the
                      archives' order either way
  --nested[=DEPTH]    look inside archives within archives: a compressed
                      tar (.tar.gz, .tgz, .tar.xz, .tar.zst, .tar.bz2, ...)
                      lists its tar's files under its own path, and a file
                      inside an archive whose name ends in one of the
                      nested extensions and that 7-Zip can open keeps its
                      row and is followed by its contents, as
                      OUTER.zip/sub/INNER.zip/PATH, to DEPTH levels
                      (default 3, at most 16); deeper ones keep their rows
                      and the archive counts as cut short, naming them
  --nested-ext EXT[,EXT...]
                      the nested extensions (default: zip 7z rar tar tgz
                      tbz2 txz tzst gz bz2 xz zst cab iso cpio rpm deb ar
                      jar war whl apk)
  --nested-max-size MIB
                      what the archives inside one listed archive may
                      expand to together (default 2048 MiB); past it, and
                      past 10000 archives inside, and for an archive that
                      holds a copy of one it is inside, the rest is not
                      looked into and the archive counts as cut short
  --temp-scratch      extract under the temporary folder even when a RAM
                      folder ($XDG_RUNTIME_DIR or /dev/shm) has room
  -l, --long          write each row as SIZE<TAB>MTIME<TAB>ROW: the size in
                      bytes, the modification time in UTC as ISO 8601
                      (2024-05-01T12:00:00Z), - for what is not known; with a
                      header line when standard output is a terminal
  --json              write each row as one JSON object per line, with the
                      keys archive, path, size, mtime (ISO 8601 UTC) and kind
                      (file, link or other), null for what is not known; a
                      byte of a name that is not UTF-8 is written as \udcXX
                      (XX: the byte in hex, as Python's surrogateescape
                      reads it), so the output is valid JSON
  --crlf              end each row with CR LF, as the window's saved file
  -0, --null          end each row with a NUL byte (names may hold newlines);
                      lists read by --files-from are NUL-separated too
  -o, --output FILE   write the rows to FILE; it is replaced only once the
                      listing is complete
  -h, --help          show this help and exit
  -V, --version       show the version and exit
  --                  every argument after it is a PATH
Values may also be joined: --ext=EXT, --files-from=FILE, --jobs=N,
--nested-ext=EXT, --nested-max-size=MIB, --output=FILE, -oFILE.

With --nested, every archive that holds archives to look into, and every
compressed tar, is extracted (its index alone does not show what is inside
the archives it holds), and so is each archive inside it, in its own private
folder; an archive inside that is encrypted or damaged keeps its row, gives
what could be read of it, and its path inside the listed archive is named on
standard error. The rows are the same with --index and --extract.

--crlf and -0 end the lines of every form: with -0, the ROW of --long keeps
its bytes raw as a plain row does, and a JSON object (which never holds a
control character) is ended by a NUL byte. --long and --json cannot be
used together. Sizes and times come from the archive's index where it is
read, else from the extracted file (a link's own: its size is its target's
length). Where the archive records no time (bzip2, some ar members) the
index gives -, and 7-Zip gives the extracted file the archive file's time;
a gzip's recorded size is unsure (modulo 4 GiB, last member only), so the
index gives -.

Each archive that is extracted goes into a private folder, on a RAM file
system when it has room for it, else under $TEMP (or the system's temporary
folder); it is removed again, also when the listing is stopped with Ctrl+C.

Exit status: 0 when every archive was listed, 1 when an archive could not
be listed or was cut short (or standard output is closed), 2 for wrong
usage or a list of PATHs that cannot be read, 128+N when stopped by
signal N (130 for Ctrl+C).
)");
}

// On any error parsed.error is non-empty and the options hold only what was set before the failing
// argument.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments)
{
    ParsedCommandLine parsed;
    CommandLineOptions& options = parsed.options;
    // Line-end and row-style flags are only gathered here and resolved after the loop, so their
    // order does not matter and conflicting pairs can be refused.
    bool crlf = false;
    bool null = false;
    bool longRows = false;
    bool json = false;
    bool onlyPaths = false;
    // Set by the first --ext, so the default list is cleared once and later --ext values add to
    // it.
    bool extensionGiven = false;

    const size_t n = arguments.size();
    for (size_t i = 0; i < n; ++i) {
        const std::string& a = arguments[i];
        // Tested before the dash test and before onlyPaths, so "-" always names standard input,
        // even after "--".
        if (a == "-") {
            // The second field is the count of PATHs seen so far: for "a - b" it is 1.
            options.pathLists.push_back({QStringLiteral("-"), options.paths.size()});
            continue;
        }
        // An empty argument, any argument after "--", and any word not starting with '-' are
        // PATHs.
        if (onlyPaths || a.empty() || a[0] != '-') {
            options.paths.append(decodeNativePath(a));
            continue;
        }
        std::string value;
        if (a == "--") {
            onlyPaths = true;
        } else if (a == "-h" || a == "--help") {
            options.showHelp = true;
            // Help and version return at once without looking at later arguments, so "-h --bogus"
            // shows help and no error.
            return parsed;
        } else if (a == "-V" || a == "--version") {
            options.showVersion = true;
            return parsed;
        } else if (a == "--crlf") {
            crlf = true;
        } else if (a == "-l" || a == "--long") {
            longRows = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--index") {
            options.readIndexes = true;
        } else if (a == "--extract") {
            // --index and --extract set the same field; the last one given wins, as with the other
            // switches.
            options.readIndexes = false;
        } else if (a == "--temp-scratch") {
            options.ramScratch = false;
        } else if (a == "--one-at-a-time") {
            options.batches = false;
        } else if (a == "--skip-non-archives") {
            options.skipNonArchives = true;
        } else if (a == "--jobs" || splitInlineValue(a, "--jobs", value)) {
            if (a == "--jobs") {
                // i + 1 == n means the option is the last argument and has nothing to take.
                if (i + 1 == n) {
                    parsed.error = QStringLiteral("Option --jobs needs a value");
                    return parsed;
                }
                value = arguments[++i];
            }
            bool number = false;
            // An empty value from "--jobs=" or text such as "3x" fails the conversion, as does 0
            // or 5 the range check.
            const int jobs = QString::fromStdString(value).toInt(&number);
            if (!number || jobs < 1 || jobs > 4) {
                parsed.error = QStringLiteral("Option --jobs takes a number from 1 to 4");
                return parsed;
            }
            options.jobs = jobs;
        } else if (a == "--nested" || splitInlineValue(a, "--nested", value)) {
            // Bare --nested uses the default depth and takes no following argument, so "--nested
            // 5" leaves 5 as a PATH; only "--nested=5" sets a depth.
            int depth = NestedOptions::DefaultDepth;
            if (a != "--nested") {
                bool number = false;
                depth = QString::fromStdString(value).toInt(&number);
                if (!number || depth < 1 || depth > NestedOptions::MostDepth) {
                    parsed.error =
                        QStringLiteral("Option --nested takes a depth from 1 to %1").arg(NestedOptions::MostDepth);
                    return parsed;
                }
            }
            options.nested.depth = depth;
        } else if (a == "--nested-ext" || splitInlineValue(a, "--nested-ext", value)) {
            if (a == "--nested-ext") {
                if (i + 1 == n) {
                    parsed.error = QStringLiteral("Option --nested-ext needs a value");
                    return parsed;
                }
                value = arguments[++i];
            }
            // Each --nested-ext replaces the previous list instead of adding to it.
            options.nested.extensions = parseNestedExtensions(decodeNativePath(value));
            // An empty result, as from "--nested-ext=", gets the same message as a missing value.
            if (options.nested.extensions.isEmpty()) {
                parsed.error = QStringLiteral("Option --nested-ext needs a value");
                return parsed;
            }
        } else if (a == "--nested-max-size" || splitInlineValue(a, "--nested-max-size", value)) {
            if (a == "--nested-max-size") {
                if (i + 1 == n) {
                    parsed.error = QStringLiteral("Option --nested-max-size needs a value");
                    return parsed;
                }
                value = arguments[++i];
            }
            bool number = false;
            const qlonglong mib = QString::fromStdString(value).toLongLong(&number);
            // The cap of 2^30 MiB keeps the shift by 20 at most 2^50 bytes, well within 64 bits;
            // 2048 gives 2048 << 20 = 2147483648 bytes.
            if (!number || mib < 1 || mib > (qlonglong(1) << 30)) {
                parsed.error = QStringLiteral("Option --nested-max-size takes a number of MiB from 1");
                return parsed;
            }
            options.nested.byteLimit = static_cast<uint64_t>(mib) << 20;
        } else if (a == "-0" || a == "--null") {
            null = true;
        } else if (a == "--ext" || splitInlineValue(a, "--ext", value)) {
            if (a == "--ext") {
                if (i + 1 == n) {
                    parsed.error = QStringLiteral("Option --ext needs a value");
                    return parsed;
                }
                value = arguments[++i];
            }
            // Catches "--ext=" and an empty separate argument alike.
            if (value.empty()) {
                parsed.error = QStringLiteral("Option --ext needs a value");
                return parsed;
            }
            // The first --ext replaces the default; each further one adds.
            if (!extensionGiven)
                options.extensions.clear();
            extensionGiven = true;
            // addExtensions writes its message straight into parsed.error; the parse stops with
            // it.
            if (!addExtensions(value, options.extensions, parsed.error))
                return parsed;
        } else if (a == "--files-from" || splitInlineValue(a, "--files-from", value)) {
            if (a == "--files-from") {
                if (i + 1 == n) {
                    parsed.error = QStringLiteral("Option --files-from needs a file name");
                    return parsed;
                }
                value = arguments[++i];
            }
            if (value.empty()) {
                parsed.error = QStringLiteral("Option --files-from needs a file name");
                return parsed;
            }
            // Like "-", a list file records how many PATHs came before it; a file name of "-" here
            // also counts as standard input in the check after the loop.
            options.pathLists.push_back({decodeNativePath(value), options.paths.size()});
        } else if (a == "-o" || a == "--output" || splitInlineValue(a, "--output", value) ||
                   (a.size() > 2 && a.compare(0, 2, "-o") == 0)) {
            // "-o FILE" and "--output FILE" take the next argument, "--output=FILE" was split in
            // the test above, and "-oFILE" takes the rest of the argument.
            if (a == "-o" || a == "--output") {
                if (i + 1 == n) {
                    parsed.error = QStringLiteral("Option %1 needs a file name").arg(QString::fromStdString(a));
                    return parsed;
                }
                value = arguments[++i];
            } else if (a.compare(0, 2, "-o") == 0) {
                value = a.substr(2); // -oFILE
            }
            // Catches "--output=", "-o" followed by an empty argument, and a joined form with
            // nothing after it.
            if (value.empty()) {
                parsed.error = QStringLiteral("The output file name is empty");
                return parsed;
            }
            // A later output option replaces an earlier one.
            options.outputFile = decodeNativePath(value);
        } else {
            // Any other word starting with '-', such as "-x" or "--jobs3", is refused.
            parsed.error = QStringLiteral("Unknown option %1").arg(decodeNativePath(a));
            return parsed;
        }
    }

    // Checked after the loop, so "--null --crlf" is refused in either order.
    if (crlf && null) {
        parsed.error = QStringLiteral("Options --crlf and --null cannot be used together");
        return parsed;
    }
    // With neither flag, rows end with a plain newline.
    options.lineEnd = null ? LineEnd::Nul : crlf ? LineEnd::CrLf : LineEnd::Lf;
    if (longRows && json) {
        parsed.error = QStringLiteral("Options --long and --json cannot be used together");
        return parsed;
    }
    // With neither flag, rows use the plain style.
    options.style = json ? RowStyle::Json : longRows ? RowStyle::Long : RowStyle::Plain;
    // "*" takes every file: the other extensions add nothing to it.
    if (options.extensions.contains(QStringLiteral("*")))
        options.extensions = QStringList{QStringLiteral("*")};
    // Counts the lists naming standard input, whether from "-" or "--files-from -"; two of them
    // would both need the same stream.
    int standardInputLists = 0;
    for (const PathListArgument& list : options.pathLists)
        standardInputLists += list.file == QLatin1String("-") ? 1 : 0;
    if (standardInputLists > 1) {
        parsed.error = QStringLiteral("Standard input can give only one list of PATHs");
        return parsed;
    }
    // A PATH or a list to read PATHs from is enough; with neither, the error is set and the
    // options gathered are still returned.
    if (options.paths.isEmpty() && options.pathLists.empty())
        parsed.error = QStringLiteral("No PATH given");
    return parsed;
}

} // namespace corvane
