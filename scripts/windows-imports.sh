# shellcheck shell=bash
# Sourced by the Windows scripts: the check that a program built for
# Windows needs no DLL beside itself (no C++, gcc or thread runtime), only
# DLLs that every 64-bit Windows has in its system folder.

# The DLLs that EXE imports, one a line, as its import table names them.
windows_imports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -f
}

# Prints the DLLs that EXE imports on one line; fails, naming the DLL, when
# one of them is not part of Windows.
check_windows_imports() {
  local exe=$1 name imports dll
  name=$(basename -- "$exe")
  [[ -f $exe ]] || {
    echo "$name is missing: $exe" >&2
    return 1
  }
  imports=$(windows_imports "$exe") || {
    echo "$name: its import table can't be read" >&2
    return 1
  }
  echo "$name imports: $(tr '\n' ' ' <<<"$imports")"
  while IFS= read -r dll; do
    [[ -n $dll ]] || continue
    case ${dll,,} in
      kernel32.dll | advapi32.dll | shell32.dll | shlwapi.dll | ole32.dll | oleaut32.dll | \
        user32.dll | gdi32.dll | comctl32.dll | comdlg32.dll | uxtheme.dll | dwmapi.dll | \
        winmm.dll | avrt.dll | version.dll | msvcrt.dll) ;;
      *)
        echo "$name needs $dll, which Windows does not have" >&2
        return 1
        ;;
    esac
  done <<<"$imports"
}
