-- The bot's scripts in Neovim (0.7 or later): qovals as the language server for Pascal buffers, and
-- .chat conversation files as their own file type.
--
--   require('qova').setup()                                  -- qovals from PATH
--   require('qova').setup({ cmd = { '/path/to/qovals' } })
local M = {}

local client_id = nil

local function attach(buffer, cmd)
  if vim.lsp.start then
    -- Neovim 0.8 and later reuse a running client by name and root.
    vim.lsp.start({ name = 'qovals', cmd = cmd, root_dir = vim.fn.getcwd() }, { bufnr = buffer })
    return
  end
  if client_id == nil or vim.lsp.get_client_by_id(client_id) == nil then
    client_id = vim.lsp.start_client({ name = 'qovals', cmd = cmd, root_dir = vim.fn.getcwd() })
  end
  if client_id ~= nil then
    vim.lsp.buf_attach_client(buffer, client_id)
  end
end

function M.setup(options)
  options = options or {}
  local cmd = options.cmd or { 'qovals' }
  local group = vim.api.nvim_create_augroup('qova', { clear = true })
  vim.api.nvim_create_autocmd('FileType', {
    group = group,
    pattern = 'pascal',
    callback = function(args) attach(args.buf, cmd) end,
  })
  vim.api.nvim_create_autocmd({ 'BufRead', 'BufNewFile' }, {
    group = group,
    pattern = '*.chat',
    callback = function() vim.bo.filetype = 'qovachat' end,
  })
  -- Scripts may be CP1251 or UTF-8: try UTF-8 first, as the bot does.
  vim.opt.fileencodings = 'ucs-bom,utf-8,cp1251'
end

return M
