" Conversation files (*.chat) of chattest.
if exists('b:current_syntax') | finish | endif
syntax match qovachatComment /^\s*#.*$/
syntax match qovachatStep /^\s*\(script\|send\|timer\|expect\~\?\|wait\|silence\|ignore\~\)\>/
highlight default link qovachatComment Comment
highlight default link qovachatStep Keyword
let b:current_syntax = 'qovachat'
