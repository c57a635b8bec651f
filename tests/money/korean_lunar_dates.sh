#!/bin/sh
# Prints the solar dates of lunar 1/1, 4/8 and 8/15 of the years given, one line each:
#   YEAR SEOLLAL BUDDHA CHUSEOK
# by the npm package korean-lunar-calendar (the Korean astronomy institute's tables), installed
# into CACHE on first use. Exits 3 when npm cannot fetch it.
set -eu
cache=$1
shift
package=korean-lunar-calendar@0.4.0
if [ ! -f "$cache/node_modules/korean-lunar-calendar/package.json" ]; then
    mkdir -p "$cache"
    command -v npm >/dev/null 2>&1 || { echo "npm is not installed" >&2; exit 3; }
    npm install --silent --no-audit --no-fund --prefix "$cache" "$package" >&2 ||
        { echo "npm could not fetch $package" >&2; exit 3; }
fi
NODE_PATH="$cache/node_modules" node -e '
const K = require("korean-lunar-calendar");
const pad = (n) => String(n).padStart(2, "0");
for (const y of process.argv.slice(1).map(Number)) {
  const c = new K();
  const solar = (m, d) => {
    if (!c.setLunarDate(y, m, d, false)) throw new Error("no date " + y + "/" + m + "/" + d);
    const s = c.getSolarCalendar();
    return s.year + "-" + pad(s.month) + "-" + pad(s.day);
  };
  console.log(y, solar(1, 1), solar(4, 8), solar(8, 15));
}' "$@"
