# fish completion for korvane, the desktop programmer. Its programmer names
# are korvane-cli's, from korvane-cli's completion.
functions -q __korvane_cli_programmer; or source (status dirname)/korvane-cli.fish
complete -c korvane -f
complete -c korvane -l programmer -x -d 'the programmer to drive' -a '(__korvane_cli_programmer)'
complete -c korvane -l chipdb -r -F -d 'the chip table to read instead of the built-in one'
complete -c korvane -s h -l help -d 'show the usage'
complete -c korvane -l version -d 'show the version'
