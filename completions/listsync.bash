# bash completion for listsync                             -*- shell-script -*-
#
# Options first, in the lower case that the manual's examples use (the
# program takes them in any letter case, and so does this completion); then
# the two names: BASE from the *.inf files of a folder, without the suffix,
# and LIST from any file. After "--" every word is a name. Works without the
# bash-completion package; installed into its folder, it is loaded the first
# time listsync is completed.

# The words of the line up to the cursor as the shell will pass them:
# bash splits COMP_WORDS at every character of COMP_WORDBREAKS ("=" and ":"
# among them), so the pieces that stand with no blank between them are
# joined again. Sets _listsync_words and _listsync_cword.
_listsync_join_words() {
  local line=${COMP_LINE:0:COMP_POINT} at=0 i piece rest blanks
  _listsync_words=()
  for ((i = 0; i <= COMP_CWORD; i++)); do
    piece=${COMP_WORDS[i]}
    rest=${line:at}
    blanks=${rest%%[![:space:]]*}
    # The current word ends at the cursor.
    ((i == COMP_CWORD)) && piece=${rest:${#blanks}}
    if ((i > 0 && ${#blanks} == 0)); then
      _listsync_words[-1]+=$piece
    else
      _listsync_words+=("$piece")
    fi
    at=$((at + ${#blanks} + ${#piece}))
  done
  _listsync_cword=$((${#_listsync_words[@]} - 1))
}

# A word as the program will see it: a leading quote opened and not yet
# closed is dropped, and so is the backslash of an escaped character. No
# expansion is made, so nothing on the line runs while it is completed.
_listsync_dequote() {
  local word=$1
  case $word in
    \'*) word=${word:1} ;;
    \"*) word=${word:1}; word=${word//\\\"/\"}; word=${word//\\\\/\\} ;;
    *) word=${word//\\\\/$'\001'}; word=${word//\\/}; word=${word//$'\001'/\\} ;;
  esac
  printf '%s' "$word"
}

# The replies for the current word; readline replaces only the text behind
# the word's last break character, so that part is cut from each reply.
_listsync_reply() {
  local cur=$1 breaks=${COMP_WORDBREAKS//[[:space:]\"\']/}
  shift
  local kept=${cur%"${cur##*[$breaks]}"}
  COMPREPLY=()
  local reply
  for reply in "$@"; do COMPREPLY+=("${reply#"$kept"}"); done
}

_listsync() {
  local _listsync_words _listsync_cword
  _listsync_join_words
  local cur=${_listsync_words[_listsync_cword]}
  local options=(--grade --level --stamp --amount --all --admit --answer= --resume --resume=
    --no-pause --help -h --version -V)

  # Which name the current word is: count the names before it.
  local i word names=0 ended=false
  for ((i = 1; i < _listsync_cword; i++)); do
    word=${_listsync_words[i]}
    if ! $ended && [[ $word == -- ]]; then
      ended=true
    elif $ended || [[ $word != -* ]]; then
      names=$((names + 1))
    fi
  done

  local lower=${cur,,} replies=()
  if ! $ended && [[ $lower == --answer=* ]]; then
    for word in 1 2 3 4 5; do
      [[ --answer=$word == "$lower"* ]] && replies+=("${cur:0:9}$word")
    done
    _listsync_reply "$cur" "${replies[@]}"
    return
  fi
  if ! $ended && [[ $lower == --resume=* ]]; then
    # The decisions log to take: any file.
    local name
    name=$(_listsync_dequote "${cur:9}")
    compopt -o filenames 2>/dev/null
    while IFS= read -r word; do
      replies+=("${cur:0:9}$word")
    done < <(compgen -f -- "$name")
    _listsync_reply "$cur" "${replies[@]}"
    return
  fi
  if ! $ended && [[ $cur == -* ]]; then
    # Each option once: the program refuses one given twice.
    local given=" ${_listsync_words[*]:1:_listsync_cword-1} "
    given=${given,,}
    local taken
    for word in "${options[@]}" --; do
      taken=" $word "
      [[ $word == *= ]] && taken=" $word"
      # --resume and --resume=FILE are one option.
      [[ $word == --resume* ]] && taken=" --resume"
      [[ ${word,,} == "$lower"* && $given != *"${taken,,}"* ]] && replies+=("$word")
    done
    [[ ${#replies[@]} -eq 1 && ${replies[0]} == *= ]] && compopt -o nospace 2>/dev/null
    _listsync_reply "$cur" "${replies[@]}"
    return
  fi

  local name
  name=$(_listsync_dequote "$cur")
  compopt -o filenames 2>/dev/null
  if ((names == 0)); then
    # BASE: the folders, and the databases without their suffix.
    mapfile -t replies < <(compgen -d -- "$name")
    while IFS= read -r word; do
      replies+=("${word%.inf}")
    done < <(compgen -f -X '!*.inf' -- "$name")
  elif ((names == 1)); then
    mapfile -t replies < <(compgen -f -- "$name")
  fi
  _listsync_reply "$name" "${replies[@]}"
}

complete -F _listsync listsync
