# bash --norc --noprofile test/complete.bash FILE LINE
#
# Loads the bash completion FILE and completes the end of LINE as readline
# would: LINE is split into COMP_WORDS as bash splits it (at blanks that no
# backslash or quote escapes; each run of COMP_WORDBREAKS characters outside
# quotes is a word of its own), the function that FILE registers for listsync is called, and every
# reply is printed on a line of its own as the whole word would then stand:
# readline replaces only the text behind the word's last break character.
set -u
source "$1" || exit 1
line=$2
registered=$(complete -p listsync) || exit 1
function=${registered#*-F }
function=${function%% *}

breaks=${COMP_WORDBREAKS//[[:space:]\"\']/}
COMP_WORDS=()
glued=()     # for each word: it follows the one before without a blank
word=''
kind=''      # what the word in work is made of: text, break, or nothing yet
blank=true   # a blank stands in front of the word in work
quote=''     # the quote that is open
for ((i = 0; i < ${#line}; i++)); do
  c=${line:i:1}
  if [[ -n $quote ]]; then
    word+=$c
    [[ $c == "$quote" ]] && quote=''
    continue
  fi
  if [[ $c == [\"\'] ]]; then
    quote=$c
  elif [[ $c == [[:space:]] ]]; then
    if [[ -n $kind ]]; then COMP_WORDS+=("$word"); glued+=("$glue"); fi
    word='' kind='' blank=true
    continue
  fi
  next=text
  [[ $c != \\ && $breaks == *"$c"* ]] && next=break
  if [[ -n $kind && $kind != "$next" ]]; then
    COMP_WORDS+=("$word"); glued+=("$glue")
    word='' blank=false
  fi
  [[ -z $word ]] && { $blank && glue=false || glue=true; }
  if [[ $c == \\ ]]; then
    c+=${line:i+1:1}
    i=$((i + 1))
  fi
  word+=$c kind=$next
done
[[ -z $word ]] && { $blank && glue=false || glue=true; }
COMP_WORDS+=("$word"); glued+=("$glue")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
COMPREPLY=()

cur=${COMP_WORDS[COMP_CWORD]}
"$function" listsync "$cur" "${COMP_WORDS[COMP_CWORD - 1]}"

# What readline keeps of the word: the pieces in front of the current one
# that stand without a blank, and the current piece when it is a break.
kept=''
[[ -n $cur && $breaks == *"${cur:0:1}"* ]] && kept=$cur
for ((i = COMP_CWORD; i > 0; i--)); do
  ${glued[i]} || break
  kept=${COMP_WORDS[i - 1]}$kept
done
for reply in "${COMPREPLY[@]}"; do
  printf '%s\n' "$kept$reply"
done
