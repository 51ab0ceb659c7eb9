# Prints the stanzas of Debian's p7zip-full copyright file that cover the
# 7-Zip code Corvane carries: the header and the stanzas of Debian's own
# packaging files (debian/*, and a licence only they use) are left out, and
# every file pattern is put under "7-Zip/" so that it names the carried
# program's source apart from Corvane's own.
BEGIN { RS = ""; ORS = "\n\n" }
NR == 1 && /^Format:/ { next }
/^Files: debian\// { skippedLicence = $0; sub(/.*\nLicense: /, "", skippedLicence); sub(/\n.*/, "", skippedLicence); next }
{ paragraphs[++count] = $0 }
END {
    for (i = 1; i <= count; ++i) {
        p = paragraphs[i]
        if (p ~ /^License: / && skippedLicence != "") {
            name = p; sub(/^License: /, "", name); sub(/\n.*/, "", name)
            if (name == skippedLicence && !usedElsewhere(name))
                continue
        }
        n = split(p, lines, "\n")
        inFiles = 0
        out = ""
        for (j = 1; j <= n; ++j) {
            line = lines[j]
            if (line ~ /^Files: /) {
                inFiles = 1
                sub(/^Files: /, "Files: 7-Zip/", line)
            } else if (line ~ /^[A-Za-z-]+:/) {
                inFiles = 0
            } else if (inFiles && line ~ /^[ \t]+[^ \t]/) {
                match(line, /^[ \t]+/)
                line = substr(line, 1, RLENGTH) "7-Zip/" substr(line, RLENGTH + 1)
            }
            out = out (j > 1 ? "\n" : "") line
        }
        printf "%s", out (i < count ? "\n\n" : "\n")
    }
}
function usedElsewhere(name,    k) {
    for (k = 1; k <= count; ++k)
        if (paragraphs[k] ~ /^Files: / && index(paragraphs[k], "\nLicense: " name "\n") > 0)
            return 1
    return 0
}
