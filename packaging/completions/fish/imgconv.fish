# fish completion for imgconv: a UOC-group BIN image, then the Intel HEX
# file to write.
complete -c imgconv -s h -l help -d 'show the usage'
complete -c imgconv -l version -d 'show the version'
complete -c imgconv -F
