# fish completion for ldrconv: a UOC-Leader image (BIN or Intel HEX), then
# the PROMPT file to write.
complete -c ldrconv -s h -l help -d 'show the usage'
complete -c ldrconv -l version -d 'show the version'
complete -c ldrconv -F
