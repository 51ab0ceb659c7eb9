# fish completion for corvane-list
set -l corvane_list_extensions zip 7z tar tar.gz tgz tar.bz2 tbz2 tar.xz txz tar.zst gz bz2 xz zst lzma rar cab iso jar war ear apk whl deb rpm cpio ar wim arj lzh z '*'

complete -c corvane-list -l ext -x -a "$corvane_list_extensions" -d 'Extensions searched for in folders (comma list)'
complete -c corvane-list -l files-from -r -F -d 'Read PATHs from FILE (- for standard input)'
complete -c corvane-list -l index -d 'Read archive indexes where they give the same rows'
complete -c corvane-list -l extract -d 'Extract every archive'
complete -c corvane-list -l jobs -x -a '1 2 3 4' -d 'Archivers at once'
complete -c corvane-list -l temp-scratch -d 'Extract under the temporary folder'
complete -c corvane-list -l crlf -d 'End rows with CR LF'
complete -c corvane-list -s 0 -l null -d 'NUL-ended rows and NUL-separated lists'
complete -c corvane-list -s o -l output -r -F -d 'Write the rows to FILE'
complete -c corvane-list -s h -l help -d 'Show the help'
complete -c corvane-list -s V -l version -d 'Show the version'
