# zsh -f test/complete.zsh DIR LINE
#
# Completes the end of LINE in an interactive zsh (in a pseudo-terminal of
# zsh/zpty) whose completion system loads its functions from DIR first, and
# prints every match on a line of its own, unquoted, as the word would then
# stand: the completion inserts all its matches at once, and the words that
# take the place of the last word of LINE are the matches.
zmodload zsh/zpty || exit 1
dir=$1 line=$2
out=$(mktemp -d)/buffer || exit 1
zpty listsync_complete zsh -f -i
zpty -w listsync_complete "PS1=''; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
# Every match inserted; their count and the line are written to files, then
# the shell ends.
zpty -w listsync_complete "__all() { print -r -- \$compstate[nmatches] >${(q)out}.count; compstate[insert]=all; compstate[list]=''; }; comppostfuncs=(__all)"
zpty -w listsync_complete "zle -C __complete complete-word _main_complete"
zpty -w listsync_complete "__capture() { zle __complete; print -r -- \"\$BUFFER\" >${(q)out}.part && mv ${(q)out}.part ${(q)out}; exit; }"
zpty -w listsync_complete "zle -N __capture; bindkey '^T' __capture"
zpty -w -n listsync_complete "$line"$'\x14'
for ((i = 0; i < 400; i++)); do
  [[ -f $out ]] && break
  sleep 0.05
done
zpty -d listsync_complete
if [[ ! -f $out ]]; then
  print -u2 "no completion within 20 s"
  exit 1
fi
# The words of LINE in front of the one completed stay; the rest are matches.
if [[ $(<$out.count) == 0 ]]; then
  rm -r ${out:h}
  exit 0
fi
words=( ${(z)line} )
[[ $line == *[[:space:]] ]] || shift -p words
# A match in quotes may stand with its quote still open; closed, it reads as
# the word.
matches=()
for word in ${(z)"$(<$out)"}; do
  [[ $word == [\"\']* && ( ${#word} == 1 || $word[-1] != $word[1] ) ]] && word+=$word[1]
  matches+=( ${(Q)word} )
done
print -rl -- ${matches[$((${#words} + 1)),-1]}
rm -r ${out:h}
