#!/usr/bin/env bash
# The manual page and --help describe the same program: every option --help lists is in the
# manual, the manual's options are in --help, and both give the same version.
set -euo pipefail
ORB=${1:?usage: $0 path/to/orbisect}
MAN=$(dirname "$0")/../../data/orbisect.1
fail() { echo "FAIL (manual): $*" >&2; exit 1; }
help=$("$ORB" --help)
helpopts=$(printf '%s\n' "$help" | grep -oE '^  --[a-z]*' | tr -d ' ' | sort -u)
manopts=$(grep -A1 '^\.TP' "$MAN" | grep -oE '^\.B \\-\\-[a-z]*' | sed 's/^\.B //; s/\\-/-/g' | sort -u)
[ -n "$helpopts" ] || fail "--help lists no option"
[ "$helpopts" = "$manopts" ] || fail "options differ: --help: $(echo $helpopts); manual: $(echo $manopts)"
# The usage line names every option but those that only print, the synopsis every one.
usage=$(printf '%s\n' "$help" | head -1)
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH DESCRIPTION/p' "$MAN" | sed 's/\\-/-/g')
for opt in $helpopts; do
  case $opt in --help | --version) ;; *) grep -qe "$opt" <<<"$usage" || fail "the usage line lacks $opt" ;; esac
  grep -qe "$opt" <<<"$synopsis" || fail "the manual's synopsis lacks $opt"
done
version=$("$ORB" --version | awk '{print $2}')
grep -q "orbisect $version" "$MAN" || fail "the manual is not for version $version"
printf '%s\n' "$help" | grep 'DIR' >/dev/null || fail "--help does not name DIR"
grep -q 'at most 24' "$MAN" || fail "the manual does not give the limit of 24 directories"
printf '%s\n' "$help" | grep 'at most 24' >/dev/null || fail "--help does not give the limit of 24 directories"
echo "PASS manual"
