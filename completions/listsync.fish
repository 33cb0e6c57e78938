# fish completion for listsync: the options (fish matches them in any letter
# case, as the program takes them), then the two names: BASE from the *.inf
# files of a folder, without the suffix, and LIST from any file. After "--"
# every word is a name.

# How many names stand on the line before the word being completed.
function __listsync_names
    set -l words (commandline -opc)
    set -e words[1]
    set -l names 0
    set -l ended 0
    for word in $words
        if test $ended = 0 -a "$word" = --
            set ended 1
        else if test $ended = 1; or not string match -q -- '-*' $word
            set names (math $names + 1)
        end
    end
    echo $names
end

# Whether the option can still be given: the options have not ended with
# "--", and it is not on the line yet (the program refuses one given twice).
function __listsync_can_take -a option
    set -l words (string lower -- (commandline -opc))
    not contains -- -- $words
    and not contains -- --$option $words
    and not string match -q -- "--$option=*" $words
end

# Whether the word being completed is an option (it starts with "-").
function __listsync_option_word
    string match -q -- '-*' (commandline -ct)
end

# Whether the word being completed is the log of --resume=FILE.
function __listsync_resume_file
    set -l words (string lower -- (commandline -opc))
    not contains -- -- $words
    and string match -q -i -- '--resume=*' (commandline -ct)
end

# The databases in the folder of the current word, BASE.inf offered as
# BASE, and the folders to look into; a leading "~" is the home folder.
function __listsync_bases
    set -l word (commandline -ct | string unescape)
    set -l path $word
    if string match -q -r '^~(/|$)' -- $word
        set path $HOME(string sub -s 2 -- $word)
    end
    set -l from (math (string length -- $path) + 1)
    for file in $path*.inf
        test -f $file; and echo $word(string sub -s $from -- $file | string replace -r '\.inf$' '')
    end
    for folder in $path*/
        echo $word(string sub -s $from -- $folder)
    end
end

complete -c listsync -f
complete -c listsync -n '__listsync_can_take grade' -l grade -d 'Take the grade from the database'
complete -c listsync -n '__listsync_can_take level' -l level -d 'Take the level from the database'
complete -c listsync -n '__listsync_can_take stamp' -l stamp -d 'Take the date and time from the database'
complete -c listsync -n '__listsync_can_take amount' -l amount -d 'Take the amount from the database (items)'
complete -c listsync -n '__listsync_can_take all' -l all -d 'Take all four fields from the database'
complete -c listsync -n '__listsync_can_take admit' -l admit -d 'Admit database lines unnamed or with ~DEL'
complete -c listsync -n '__listsync_can_take answer' -l answer -x -a '1 2 3 4 5' -d 'Answer every name question with choice N'
complete -c listsync -n '__listsync_can_take resume' -l resume -d 'Take the decisions of listsync.log again'
complete -c listsync -n '__listsync_can_take resume; and __listsync_option_word; and not __listsync_resume_file' -a '--resume=' -d 'Take the decisions of the log FILE again'
complete -c listsync -n '__listsync_resume_file' -F
complete -c listsync -n '__listsync_can_take no-pause' -l no-pause -d 'Skip the pauses that let a person read the screen'
complete -c listsync -n '__listsync_can_take help' -o h -l help -d 'Show the usage and end'
complete -c listsync -n '__listsync_can_take version' -o V -l version -d 'Show the version and end'
complete -c listsync -n 'test (__listsync_names) = 0' -a '(__listsync_bases)' -d 'Reference database'
complete -c listsync -n 'test (__listsync_names) = 1' -F
