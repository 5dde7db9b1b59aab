#!/usr/bin/env bash
# Every message that the manual pages (as mandoc renders them), the READMEs
# and the package's tests quote is one that the code has (frame/frame.h and
# each tool's main.cpp), with any path in place of its %s; and each tool's
# manual page quotes each of its messages. A quote is a line that holds
# 'file "', 'continue..' or 'Usage: '.
#   bash checks/lint/message_quotes.sh SOURCE_DIR MANDOC COL
# shellcheck source=checks/lib.sh
source "$(dirname "$0")/../lib.sh"
cd "$1"
mandoc=$2
col=$3

# messages FILE...: the lines of the messages as the code has them, from
# the C string literals of each "const char *" whose name ends in "message"
# or "usage": each line with its %s, and the prompt that ends each.
messages() {
  awk '
    /const char \*(const )?[a-z_]*(message|usage) =/ { taking = 1; text = "" }
    taking {
      line = $0
      while (match(line, /"([^"\\]|\\.)*"/)) {
        text = text substr(line, RSTART + 1, RLENGTH - 2)
        line = substr(line, RSTART + RLENGTH)
      }
      if ($0 ~ /;[[:space:]]*$/) {
        gsub(/\\"/, "\"", text)
        count = split(text, parts, /\\n/)
        for (i = 1; i <= count; i++)
          if (parts[i] ~ /%s/ || i == count) print parts[i]
        taking = 0
      }
    }' "$@" | LC_ALL=C sort -u
}
# The line as an extended regular expression, any path in place of %s, and
# no further dot after its end.
as_pattern() {
  # shellcheck disable=SC2016 # a regular expression's own $
  sed -e 's/[][\.*^$(){}?+|/]/\\&/g' -e 's/%s/.+/g' -e 's/$/([^.]|$)/'
}

for tool in pairshift listshift; do
  messages frame/frame.h "$tool/main.cpp" >"$work/$tool.messages"
  as_pattern <"$work/$tool.messages" >"$work/$tool.patterns"
  "$mandoc" -T ascii -O width=300 "man/$tool.1" | "$col" -b | sed 's/^ *//' >"$work/$tool.1.txt"
done
cat "$work"/*.patterns | LC_ALL=C sort -u >"$work/all.patterns"

# Each tool's page quotes every message of that tool, its name in place of
# the usage's %s and the argument's name in place of a path.
for tool in pairshift listshift; do
  while IFS= read -r message; do
    [[ $message != Usage:* ]] || message=${message/\%s/$tool}
    pattern=$(as_pattern <<<"$message")
    grep -qE "$pattern" "$work/$tool.1.txt" ||
      fail "man/$tool.1 does not quote the message \"$message\" (of frame/frame.h or $tool/main.cpp)"
  done <"$work/$tool.messages"
done

# Every quote of every text is a message of the code.
texts=("$work/pairshift.1.txt" "$work/listshift.1.txt" README.md packaging/README-windows.txt
  debian/tests/installed-tools debian/tests/manual-pages)
quotes=0
for text in "${texts[@]}"; do
  name=${text#"$work"/}
  [[ $name == *.1.txt ]] && name=man/${name%.txt}
  while IFS= read -r line; do
    quotes=$((quotes + 1))
    grep -qEf "$work/all.patterns" <<<"$line" ||
      fail "$name quotes a message that the code does not have: $line"
  done < <(grep -iE 'file "|continue\.\.|usage: ' "$text" || true)
done
echo "$(cat "$work"/*.messages | LC_ALL=C sort -u | wc -l) message lines, each quoted by its tool's page; $quotes quotes in ${#texts[@]} texts, each a message of the code"
