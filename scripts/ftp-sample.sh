#!/usr/bin/env bash
# The instrument's file store for scripts/run.sh.
#   ftp-sample.sh make ROOT [SIMULATOR]  fills ROOT with sample files: CSV
#                                        files and, when the simulator can
#                                        write them, KVT files under /FileSave
#   ftp-sample.sh set-port PORT          points the program's FTP login at PORT
#   ftp-sample.sh restore-port           takes that setting away again
set -euo pipefail

settings_file() {
  echo "${XDG_CONFIG_HOME:-$HOME/.config}/PA/Tesmond.ini"
}

# Sets or removes one key of the program's settings (an INI file), leaving
# every other key as it is.
edit_setting() {
  /usr/bin/python3 - "$(settings_file)" "$@" <<'PY'
import configparser, os, sys
path, section, key = sys.argv[1], sys.argv[2], sys.argv[3]
value = sys.argv[4] if len(sys.argv) > 4 else None
ini = configparser.RawConfigParser()
ini.optionxform = str
if os.path.exists(path):
    ini.read(path, encoding="utf-8")
if value is None:
    if ini.has_section(section):
        ini.remove_option(section, key)
        if not ini.options(section):
            ini.remove_section(section)
else:
    if not ini.has_section(section):
        ini.add_section(section)
    ini.set(section, key, value)
os.makedirs(os.path.dirname(path), exist_ok=True)
with open(path, "w", encoding="utf-8") as f:
    ini.write(f, space_around_delimiters=False)
os.chmod(path, 0o600)
PY
}

case "${1:-}" in
  make)
    root=$2
    sim=${3:-}
    rm -rf "$root"
    mkdir -p "$root/FileSave/Logs 2026" "$root/lost+found"
    {
      echo "Time,Urms1(V),Irms1(A),P1(W)"
      for i in $(seq 0 59); do
        printf '2026-12-14 10:%02d:00,230.%02d,1.%03d,%d.5\n' "$i" "$i" "$((i * 7))" "$((220 + i))"
      done
    } > "$root/FileSave/power_log.csv"
    printf 'Time,Urms1(V)\n2026-12-14 11:00:00,229.8\n' > "$root/FileSave/Logs 2026/morning.csv"
    printf 'Time,Freq(Hz)\n2026-12-14 12:00:00,50.01\n' > "$root/FileSave/Logs 2026/frequency.csv"
    printf 'Time,Urms1(V)\n' > "$root/FileSave/测量数据.csv"
    if [ -n "$sim" ] && "$sim" --help 2>/dev/null | grep -q -- '--write-kvt'; then
      "$sim" --write-kvt "$root/FileSave" >/dev/null || echo "No sample KVT files" >&2
    fi
    ;;
  set-port)
    edit_setting ftp port "$2"
    ;;
  restore-port)
    edit_setting ftp port
    ;;
  *)
    echo "usage: $0 make ROOT [SIMULATOR] | set-port PORT | restore-port" >&2
    exit 2
    ;;
esac
