#!/usr/bin/env bash
# The native layers point one way. Each folder of src/ may include only the
# folders listed for it (itself among them):
#
#   base                      nothing of ours
#   net                       base
#   vault                     base
#   store                     base, vault
#   send                      base, net
#   account                   base, net, vault
#   shell                     base (the seam the host talks to, and its backends)
#   host                      all of the above
#   testhost                  all of the above and host
#
# A folder missing from the table fails the check until it is given a place.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A allowed=(
  [base]="base"
  [net]="base net"
  [vault]="base vault"
  [store]="base vault store"
  [send]="base net send"
  [account]="base net vault account"
  [shell]="base shell"
  [host]="base net vault store send account shell host"
  [testhost]="base net vault store send account shell host testhost"
)

status=0
for dir in */; do
  dir=${dir%/}
  if [[ -z ${allowed[$dir]+set} ]]; then
    echo "src/$dir: not in the layer table of tools/check-includes.sh" >&2
    status=1
    continue
  fi
  # file:line:folder for every quoted include of one of our folders.
  while IFS=: read -r file line folder; do
    [[ -d $folder ]] || continue
    if [[ " ${allowed[$dir]} " != *" $folder "* ]]; then
      echo "src/$file:$line: $dir may not include $folder/ (it may include: ${allowed[$dir]})" >&2
      status=1
    fi
  done < <(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z0-9_]+/' "$dir" \
             | sed -E 's/#[[:space:]]*include[[:space:]]*"//; s/[[:space:]]+//; s|/$||')
done
exit $status
