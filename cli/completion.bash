# Bash completion for varnel-cli: the versions, the search modes, and the options of the version
# and mode given so far, as varnel-cli itself lists them (varnel-cli --complete).

_varnel_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  local program=${COMP_WORDS[0]} positional=() word i
  local -i value=0
  # The options that take no value, as varnel-cli lists them.
  local flags
  flags=" $("$program" --complete --flags 2>/dev/null | tr '\n' ' ') "
  # The version and the mode typed so far: the words that are neither options nor their values.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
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
  case $prev in
    --dir | --output-dir)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --map | --file)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --elements)
      # A comma-separated list: complete its last key.
      local head=
      [[ $cur == *,* ]] && head=${cur%,*},
      mapfile -t COMPREPLY < <(compgen -P "$head" -W \
        "$("$program" --complete "${positional[@]:0:2}" --elements 2>/dev/null)" -- "${cur##*,}")
      compopt -o nospace 2>/dev/null
      return
      ;;
    -- | --*=*) ;;
    --*)
      [[ $flags == *" $prev "* ]] || return  # a value typed freely
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W \
    "$("$program" --complete "${positional[@]:0:2}" 2>/dev/null)" -- "$cur")
}

complete -F _varnel_cli varnel-cli
