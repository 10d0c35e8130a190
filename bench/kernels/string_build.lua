local total = 0
for r = 1, 200 do
  local s = ''
  for i = 1, 1000 do
    s = s .. tostring(i) .. ','
  end
  total = total + #s
end
print(total)
