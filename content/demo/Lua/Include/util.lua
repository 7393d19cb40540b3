local util = {}

function util.join(list, sep)
    return table.concat(list, sep)
end

return util
