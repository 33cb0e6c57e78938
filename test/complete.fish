# fish --no-config test/complete.fish DIR LINE
#
# Completes the end of LINE in fish, whose completions are looked up in DIR
# first (fish loads listsync.fish from there the first time listsync is
# completed), and prints every candidate on a line of its own, without its
# description.
set -p fish_complete_path $argv[1]
for candidate in (complete -C $argv[2])
    echo (string split -f1 \t -- $candidate)
end
