#!/usr/bin/env zsh
# Prints the candidates zsh's completion system offers for each command line given, one a line,
# each line's candidates ended by a line holding only the byte 0x1e:
#   zsh-complete.zsh FOLDER 'quillstack-cli sp' 'quillstack-cli list --kind '
# FOLDER holds the completion function. An interactive zsh runs in a pseudo-terminal with compadd
# wrapped, so that every candidate the completion functions add is printed behind a marker byte that
# the terminal's echo of the typed line never holds.
emulate -L zsh
zmodload zsh/zpty || exit 2
folder=$1
shift
setup=$(mktemp) || exit 2
trap 'rm -f $setup' EXIT

cat >$setup <<SETUP
PROMPT= RPROMPT=
fpath=(${(q)folder} \$fpath)
autoload -Uz compinit && compinit -u -D
zstyle ':completion:*' list-grouped false
zstyle ':completion:*' insert-tab false
compadd() {
  if (( \${@[(I)-[OAD]]} )); then builtin compadd "\$@"; return; fi
  local -a found
  builtin compadd -A found "\$@"
  local candidate
  for candidate in \$found; do print -r -- \$'\\x02'"\$candidate"; done
  builtin compadd "\$@"
}
complete-and-mark() { zle complete-word; print -r -- \$'\\x03'; }
zle -N complete-and-mark
bindkey '^I' complete-and-mark
print -r -- \$'\\x03'
SETUP

zpty shell zsh -f -i
zpty -w shell "source ${(q)setup}"
local output text
# The setup's own marker first, so that the first line is typed into a ready prompt.
while zpty -r shell output; do [[ $output == *$'\x03'* ]] && break; done
for line in "$@"; do
  # Ctrl+U clears whatever the last completion left on the line.
  zpty -w -n shell $'\x15'"$line"$'\t'
  local ended=0
  while (( ! ended )) && zpty -r shell output; do
    for text in ${(f)output}; do
      text=${text%$'\r'}
      [[ $text == *$'\x02'* ]] && print -r -- ${text#*$'\x02'}
      [[ $text == *$'\x03'* ]] && ended=1
    done
  done
  (( ended )) || exit 1
  print -r -- $'\x1e'
done
zpty -d shell
