# cppcheck finds nothing in the tools' sources, as the build compiles them.
#   bash checks/cppcheck.sh BUILD_DIR CPPCHECK
source "$(dirname "$0")/lib.sh"
"$2" --project="$1/compile_commands.json" --std=c++17 \
  --enable=warning,style,performance,portability --error-exitcode=1 \
  --inline-suppr --quiet || fail "cppcheck findings"
echo "cppcheck: no finding"
