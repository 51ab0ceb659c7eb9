# bash completion for corvane-list                         -*- shell-script -*-

_corvane_list()
{
    local cur prev words cword split
    # -s: "--ext=VALUE" comes as prev "--ext" and cur "VALUE".
    _init_completion -s || return

    case $prev in
        --ext)
            # Common archive extensions; in a comma list the last part is
            # completed.
            local -a extensions=(zip 7z tar tar.gz tgz tar.bz2 tbz2 tar.xz txz tar.zst gz bz2 xz
                zst lzma rar cab iso jar war ear apk whl deb rpm cpio ar wim arj lzh z '*')
            local head= part=$cur extension
            if [[ $cur == *,* ]]; then
                head=${cur%,*},
                part=${cur##*,}
            fi
            COMPREPLY=()
            for extension in "${extensions[@]}"; do
                [[ $extension == "$part"* ]] && COMPREPLY+=("$head$extension")
            done
            return
            ;;
        --files-from | -o | --output)
            _filedir
            return
            ;;
        --jobs)
            COMPREPLY=($(compgen -W '1 2 3 4' -- "$cur"))
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--ext= --files-from= --index --extract --one-at-a-time --skip-non-archives --jobs=
            --temp-scratch -l --long --json --crlf -0 --null -o --output= -h --help -V --version --' -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _filedir
} &&
    complete -F _corvane_list corvane-list

# ex: filetype=sh
