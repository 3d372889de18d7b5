#!/usr/bin/env bash
# The shell completion of both programs. bash's is called as bash calls it, with compopt
# recorded; zsh's hands its option specs to a recording _arguments. Every option that a
# program's --help lists must be completed by both shells.
# Usage: CompletionTest.sh QUORVANE QUORVANE_COUNT
set -euo pipefail
quorvane=$1
count=$2
completion=$(cd "$(dirname "$0")/../data/completion" && pwd)
failures=0

fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

# What bash's completion offers for LINE, the cursor at its end: the candidates, sorted,
# then a | and the compopt options set, as in "alpha count|" or "|-o default".
complete_bash() {
  bash -c '
    compopt() { chosen+=("$*"); }
    source "$1"
    line=$2
    read -r -a COMP_WORDS <<< "$line"
    [[ $line != *" " ]] || COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    chosen=()
    COMPREPLY=()
    "$(complete -p "${COMP_WORDS[0]}" | sed -n "s/.*-F \([^ ]*\) .*/\1/p")"
    printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " " | tr -d "\n"
    echo "|${chosen[*]}"
  ' complete_bash "$completion/bash/$1" "$2"
}

# bash splits words at = as COMP_WORDBREAKS says; the lines below are written split so.
cases=(
  # program|line typed|candidates|compopt's options
  "quorvane-count|quorvane-count -n |1 2 3 4|"
  "quorvane-count|quorvane-count --order c|count|"
  "quorvane-count|quorvane-count --order = |alpha count dice ll mi t|"
  "quorvane-count|quorvane-count --m|--memory --merge --min-count|"
  "quorvane-count|quorvane-count --format = j|jsonl|"
  "quorvane-count|quorvane-count --encoding utf-16|utf-16be utf-16le|"
  "quorvane-count|quorvane-count --threads ||"
  "quorvane-count|quorvane-count --delimiters ||"
  "quorvane-count|quorvane-count --partial ||-o default"
  "quorvane-count|quorvane-count --temp-dir ||-o dirnames"
  "quorvane-count|quorvane-count -n 3 book.txt ||-o default"
  "quorvane-count|quorvane-count -- --a||-o default"
  "Quorvane|Quorvane --v|--version|"
  "Quorvane|Quorvane -platform o|offscreen|"
  "Quorvane|Quorvane ||-o default"
)
for case in "${cases[@]}"; do
  program=${case%%|*}
  line=${case#*|}
  expected=${line#*|}
  line=${line%%|*}
  got=$(complete_bash "$program" "$line")
  [ "$got" = "$expected" ] || fail "bash, '$line': '$got', expected '$expected'"
done

# The options a program's --help lists, one a line.
help_options() {
  QT_QPA_PLATFORM=offscreen "$@" --help | grep -oE '^ +-[-A-Za-z0-9]+(, +-[-A-Za-z0-9]+)?' | grep -oE -- '-[-A-Za-z0-9]+'
}

# The options zsh's completion of PROGRAM takes, one a line, from its _arguments specs.
zsh_options() {
  zsh -f -c '
    fpath=("$1" $fpath)
    autoload -Uz "_$2"
    _arguments() { print -rl -- "$@" }
    "_$2"
  ' zsh_options "$completion/zsh" "$1" | sed -nE 's/^(\([^)]*\))?(-[-A-Za-z0-9]+[^-A-Za-z0-9[]?).*/\2/p' |
    sed -E 's/[+=]$//'
}

for program in "$quorvane" "$count"; do
  name=$(basename "$program")
  offered=$(complete_bash "$name" "$name -")
  zsh_offered=$(zsh_options "$name") || fail "zsh: the completion of $name does not load"
  mapfile -t options < <(help_options "$program")
  [ ${#options[@]} -gt 3 ] || fail "$name --help lists only ${options[*]}"
  for option in "${options[@]}"; do
    [[ " ${offered%|*} " == *" $option "* ]] || fail "bash completes no $option for $name"
    grep -qxF -- "$option" <<< "$zsh_offered" || fail "zsh completes no $option for $name"
  done
done

if [ "$failures" -gt 0 ]; then
  echo "completion: $failures checks FAILED" >&2
  exit 1
fi
echo "completion: all passed"
