# Bash completion for varnel-cli: the versions, the search modes, and the options of the version
# and mode given so far, as varnel-cli itself lists them (varnel-cli --complete).

# Files (-f) or folders (-d) whose names begin with $cur, completed as paths are: a name with a
# blank quoted, a folder ending in "/" so that its files come next.
_varnel_cli_paths() {
  mapfile -t COMPREPLY < <(compgen "$1" -- "$cur")
  compopt -o filenames 2>/dev/null
}

_varnel_cli() {
  # Bash splits words at "=" (COMP_WORDBREAKS): "--dir=/tmp" arrives as "--dir", "=", "/tmp".
  # They are joined again up to the word being completed, as varnel-cli will take them.
  local words=() word i
  local -i glue=0
  for ((i = 0; i <= COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((i > 1)) && [[ $word =~ ^=+$ ]]; then
      words[-1]+=$word
      glue=1
    elif ((glue)); then
      words[-1]+=$word
      glue=0
    else
      words+=("$word")
    fi
  done
  local cword=$((${#words[@]} - 1))
  local cur=${words[cword]} prev=${words[cword - 1]}
  local program=${words[0]} positional=()
  local -i value=0
  # "--map=PATH": its value is completed as the word after "--map" would be.
  local option=
  if [[ $cur == --*=* ]]; then
    option=${cur%%=*}
    cur=${cur#*=}
    prev=$option
  fi
  # The options that take no value, as varnel-cli lists them.
  local flags
  flags=" $("$program" --complete --flags 2>/dev/null | tr '\n' ' ') "
  # The version and the mode typed so far: the words that are neither options nor their values.
  for ((i = 1; i < cword; i++)); do
    word=${words[i]}
    if ((value)); then
      value=0
      continue
    fi
    if [[ $flags == *" $word "* ]]; then
      continue
    fi
    case $word in
      -- | --*=*) ;;
      --*) value=1 ;;
      *) positional+=("$word") ;;
    esac
  done
  COMPREPLY=()
  # "import" takes downloads and --into a folder; "datasets" nothing.
  if [[ ${positional[0]} == import ]]; then
    if [[ $prev == --into ]]; then
      _varnel_cli_paths -d
    elif [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--into" -- "$cur")
    else
      _varnel_cli_paths -f
    fi
    return
  fi
  [[ ${positional[0]} == datasets ]] && return
  # "verify" takes the record of a set, found in the folders on the way to it.
  if [[ ${positional[0]} == verify ]]; then
    _varnel_cli_paths -d
    local records
    mapfile -t records < <(compgen -f -X '!*.record.json' -- "$cur")
    COMPREPLY+=("${records[@]}")
    return
  fi
  case $prev in
    --dir | --output-dir | --*-dir)
      _varnel_cli_paths -d
      ;;
    --map | --file | --polygon)
      _varnel_cli_paths -f
      ;;
    --ar6)
      mapfile -t COMPREPLY < <(compgen -W \
        "$("$program" --complete "${positional[@]:0:2}" --ar6 2>/dev/null)" -- "$cur")
      ;;
    --elements)
      # A comma-separated list: complete its last key.
      local head=
      [[ $cur == *,* ]] && head=${cur%,*},
      mapfile -t COMPREPLY < <(compgen -P "$head" -W \
        "$("$program" --complete "${positional[@]:0:2}" --elements 2>/dev/null)" -- "${cur##*,}")
      compopt -o nospace 2>/dev/null
      ;;
    *)
      # A value typed freely, or one given to a flag.
      [[ -n $option ]] && return
      case $prev in
        -- | --*=*) ;;
        --*) [[ $flags == *" $prev "* ]] || return ;;
      esac
      mapfile -t COMPREPLY < <(compgen -W \
        "$("$program" --complete "${positional[@]:0:2}" 2>/dev/null)" -- "$cur")
      return
      ;;
  esac
  # Bash replaces only what follows the last "=" of the word: a value holding one loses its head.
  if [[ $cur == *=* ]]; then
    local before=${cur%=*}=
    COMPREPLY=("${COMPREPLY[@]#"$before"}")
  fi
}

complete -F _varnel_cli varnel-cli
