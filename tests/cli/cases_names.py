"""File names beyond ASCII, as typed in any script: Chinese characters and
accented Latin letters in the names of inputs, outputs, reports and folders.
Standard output shows them as the bytes of UTF-8; on Windows the program
reads its command line as UTF-16 and opens files through the wide calls."""

from cli_support import ABSENT, COMPLETE, Case, block, converting, error, rec, srec

# The runner's words reach a Windows build through wine as UTF-8.
UTF8 = {"LC_ALL": "C.UTF-8"}
LINEAR = ["-m", "1000", "1FFF", "16"]
RECORD = rec(1, 0x1000, b"\x01\x02") + "\r\n"
OUT = srec(block(0x1000, 0, b"\x01\x02", 16))

CASES = []
for label, name, folder in (("Chinese", "中文.s19", "固件"), ("accented", "café_é.s19", "Données")):
    CASES += [
        Case(f"a conversion of a {label} name", LINEAR + ["-o", "出力-" + name, name], converting(name) + COMPLETE, 0,
             {name: RECORD}, expect={"出力-" + name: OUT}, env=UTF8),
        Case(f"a {label} name in a {label} folder", LINEAR + ["-o", f"{folder}/out.s19", f"{folder}/{name}"],
             converting(f"{folder}/{name}") + COMPLETE, 0, {f"{folder}/{name}": RECORD}, dirs=[folder],
             expect={f"{folder}/out.s19": OUT}, env=UTF8),
        Case(f"a comparison of {label} names", LINEAR + ["-o", "差分.txt", "-cl", "b-" + name, name], error(28), 28,
             {name: RECORD, "b-" + name: rec(1, 0x1000, b"\x01\x03")},
             expect={"差分.txt": (f"File 1: {name}\r\nFile 2: b-{name}\r\n\r\n"
                                  "File 1 Address  File 1 Data    File 2 Address  File 2 Data\r\n"
                                  "--------------  -----------    --------------  -----------\r\n"
                                  "  $00001001         $02          $00001001         $03\r\n").encode()}, env=UTF8),
        Case(f"a random file of a {label} name", ["-rf", "-m", "0", "F", "8", "-o", name],
             f"Generating S-Record File: {name}\n\n", 0, {},
             check=lambda work, name=name: [] if __import__("os").path.getsize(f"{work}/{name}") > 10 else ["empty"],
             env=UTF8),
        Case(f"a missing {label} name is named on standard error", ["-crc", "无-" + name], error(8), 8, {},
             told=["无-" + name + ": "], env=UTF8),
    ]
