#!/usr/bin/env bash
# The commit-message hook tools/commit-msg: a table of messages and the exit
# status each must get, then the hook installed in a scratch repository,
# where git itself hands it the message with its comment lines.
#
#   commit_msg_test.sh SOURCE_DIR
set -uo pipefail
hook=$1/tools/commit-msg
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvalin-commit-msg.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Git runs a hook that is not executable as no hook at all.
[ -x "$hook" ] || fail "$hook is not executable"

# repeat TEXT N: TEXT N times over.
repeat() { printf "%.0s$1" $(seq "$2"); }
s72=$(repeat x 72)
s73=$(repeat x 73)
template=$'\n# Please enter the commit message for your changes. Lines starting\n# with \'#\' will be ignored, and an empty message aborts the commit.\n#\n# On branch tooling\n'

# expect STATUS NAME MESSAGE: the hook run on MESSAGE (outside any repository,
# so the comment character is '#') ends with STATUS.
expect() {
  printf '%s' "$3" >"$scratch/message"
  (cd "$scratch" && GIT_DIR=/nonexistent bash "$hook" "$scratch/message") >/dev/null 2>&1
  local got=$?
  [ "$got" -eq "$1" ] || fail "$2: status $got, expected $1"
}

expect 0 "72-character subject" "$s72"$'\n'
expect 1 "73-character subject" "$s73"$'\n'
expect 1 "73 characters, no line end" "$s73"
expect 0 "subject, blank line, body" $'Short subject\n\nThe detail, with a line longer than the subject may be: '"$s73"$'\n'
expect 1 "body on the second line" $'Short subject\nThe detail at once\n'
expect 1 "body after a comment line on the second line" $'Short subject\n# a comment\nThe detail\n'
expect 0 "git's template after the subject" "Short subject"$'\n'"$template"
expect 0 "a long comment line" $'# '"$s73"$'\nShort subject\n'
expect 0 "blank lines before the subject" $'\n\n'"$s72"$'\n\nBody\n'
expect 1 "blank lines before a long subject" $'\n\n'"$s73"$'\n'
expect 0 "trailing blanks past 72" "$s72"$'   \t\n'
expect 0 "CR LF line ends" "Short subject"$'\r\n\r\nBody\r\n'
expect 0 "72 two-byte characters" "$(repeat é 72)"$'\n'
expect 1 "73 two-byte characters" "$(repeat é 73)"$'\n'
expect 0 "merge commit's default subject" "Merge branch 'journal'"$'\n'"$template"
expect 1 "long merge subject" "Merge branch 'a-branch-with-a-very-long-name-indeed' of ../elsewhere into tooling"$'\n'
expect 0 "empty message" "$template"
expect 0 "the diff below the scissors" "Short subject"$'\n# ------------------------ >8 ------------------------\ndiff --git a/x b/x\n'"$s73"$'\n'

# The hook installed where git looks for it, and git's own commit.
if command -v git >/dev/null; then
  repo=$scratch/repo
  git init -q "$repo"
  git -C "$repo" config user.name "Hook Test"
  git -C "$repo" config user.email "hook@example.invalid"
  hooks=$(git -C "$repo" rev-parse --git-path hooks)
  mkdir -p "$repo/$hooks"
  ln -s "$hook" "$repo/$hooks/commit-msg"
  echo a >"$repo/file"
  git -C "$repo" add file
  git -C "$repo" commit -q -m "$s73" >/dev/null 2>&1 && fail "git commit took a 73-character subject"
  git -C "$repo" commit -q -m $'Short subject\nno blank line' >/dev/null 2>&1 &&
    fail "git commit took a body on the second line"
  git -C "$repo" commit -q -m "$s72" -m "Body" >/dev/null 2>&1 ||
    fail "git commit refused a 72-character subject with a body"
  [ "$(git -C "$repo" log --format=%s)" = "$s72" ] || fail "the commit made is not the one allowed"
  # A comment character of its own: its lines are left out, '#' lines are not.
  git -C "$repo" config core.commentChar ';'
  printf '%s\n' "Short subject" "; $s73" >"$scratch/message"
  (cd "$repo" && bash "$hook" "$scratch/message") >/dev/null 2>&1 || fail "';' comment line counted"
  printf '%s\n' "Short subject" "# not a comment now" >"$scratch/message"
  (cd "$repo" && bash "$hook" "$scratch/message") >/dev/null 2>&1 && fail "'#' line taken as a comment"
else
  echo "git is not installed: the hook not tried under git"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "commit-msg hook: all cases pass"
