# Writes a C++ file carrying INPUT as the bytes between SYMBOL and SYMBOL_end. The input's hash
# goes into the file, so a compiler cache sees a new file whenever the carried bytes change.
file(SHA256 "${INPUT}" digest)
file(WRITE "${OUTPUT}.new" "// Generated: carries ${INPUT} (sha256 ${digest}); do not edit.
__asm__(\".section .rodata\\n.balign 16\\n.global ${SYMBOL}\\n${SYMBOL}:\\n.incbin \\\"${INPUT}\\\"\\n.global ${SYMBOL}_end\\n${SYMBOL}_end:\\n.byte 0\\n.previous\\n\");
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
